#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/anim/AnimationClip.h"

namespace engine {

enum class PlayMode { StopSameLayer = 0, StopAll = 4 };

// The play state of one clip in an Animation component.
class AnimationState {
public:
    AnimationState(std::string name, std::shared_ptr<AnimationClip> clip) : name_(std::move(name)), clip_(std::move(clip)) {}
    const std::string& name() const { return name_; }
    const std::shared_ptr<AnimationClip>& clip() const { return clip_; }
    float length() const { return clip_ ? clip_->length() : 0.f; }

    bool enabled = false;  // playing
    float time = 0;        // seconds since the start (runs on past the length when looping)
    float speed = 1.f;
    float weight = 0.f;
    int layer = 0;
    WrapMode wrapMode = WrapMode::Default;  // Default: the component's, then the clip's
    float normalizedTime() const { return length() > 0 ? time / length() : 0.f; }
    void SetNormalizedTime(float t) { time = t * length(); }

private:
    friend class Animation;
    std::string name_;
    std::shared_ptr<AnimationClip> clip_;
    float fadeTarget_ = 1.f;   // weight the state fades to
    float fadeSpeed_ = 0.f;    // weight per second; 0: no fade
    bool fresh_ = true;        // no step since it started (events at its start time still due)
};

// The named-clip animation player. Clips are added under names; Play, CrossFade and Stop
// drive them, and every frame (every fixed step with animatePhysics) the playing states advance
// by the scaled frame time times their speed, raising the clips' events on the node.
// A state ends at its length unless it loops (Loop, PingPong) or clamps for ever (ClampForever).
class Animation : public Component {
public:
    const char* TypeName() const override { return "Animation"; }

    void AddClip(std::shared_ptr<AnimationClip> clip, const std::string& name);
    void AddClip(std::shared_ptr<AnimationClip> clip) { std::string n = clip ? clip->GetName() : ""; AddClip(std::move(clip), n); }
    void RemoveClip(const std::string& name);
    std::shared_ptr<AnimationClip> GetClip(const std::string& name) const;
    int GetClipCount() const { return int(states_.size()); }
    AnimationState* GetState(const std::string& name) const;
    AnimationState* operator[](const std::string& name) const { return GetState(name); }
    const std::vector<std::shared_ptr<AnimationState>>& states() const { return states_; }

    // The default clip (played by Play() and, with playAutomatically, when enabled).
    const std::shared_ptr<AnimationClip>& clip() const { return clip_; }
    void SetClip(std::shared_ptr<AnimationClip> c) { clip_ = std::move(c); }
    bool playAutomatically = true;
    WrapMode wrapMode = WrapMode::Default;
    bool animatePhysics = false;

    // Plays a state at full weight, stopping the others of its layer (or all). A state already
    // playing goes on from where it is. False (with a warning) when there is no such state.
    bool Play(const std::string& name, PlayMode mode = PlayMode::StopSameLayer);
    bool Play(PlayMode mode = PlayMode::StopSameLayer);
    // Fades the state in over `fadeLength` seconds while the others of its layer (or all) fade
    // out and stop when they reach zero weight.
    void CrossFade(const std::string& name, float fadeLength = 0.3f, PlayMode mode = PlayMode::StopSameLayer);
    // Fades a state towards `targetWeight` without touching the others.
    void Blend(const std::string& name, float targetWeight = 1.f, float fadeLength = 0.3f);
    // Stops every state (time back to 0).
    void Stop();
    void Stop(const std::string& name);
    void Rewind();
    void Rewind(const std::string& name);
    bool IsPlaying(const std::string& name) const;
    bool isPlaying() const;
    // Advances the playing states by `dt` seconds now (what the frame step does).
    void Step(float dt);

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void OnEnable() override;
    void Update() override;
    void FixedUpdate() override;

private:
    WrapMode EffectiveWrap(const AnimationState& s) const;
    static void StopState(AnimationState& s);
    std::vector<std::shared_ptr<AnimationState>> states_;
    std::shared_ptr<AnimationClip> clip_;
};

} // namespace engine
