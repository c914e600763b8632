#pragma once
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/Asset.h"
#include "engine/Component.h"
#include "engine/anim/AnimationClip.h"

namespace engine {

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Bool;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    std::string parameter;
    float threshold = 0;
};

// A transition to another state of the same layer: taken when all conditions hold and, with an
// exit time, once the source state's normalized time has reached it. The blend lasts `duration`
// seconds (with hasFixedDuration) or that fraction of the source state's length.
struct AnimatorStateTransition {
    std::string destinationState;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.f;
    float duration = 0.f;
    bool hasFixedDuration = true;
    float offset = 0.f;  // normalized start time in the destination
};

struct AnimatorState {
    std::string name;
    std::string tag;
    std::shared_ptr<AnimationClip> motion;  // none: an empty state of one second
    float speed = 1.f;
    std::string speedParameter;  // a float parameter multiplying the speed, if set
    std::vector<AnimatorStateTransition> transitions;
    // The state's length in seconds.
    float length() const { return motion ? motion->length() : 1.f; }
    bool loop() const { return motion && motion->isLooping(); }
};

struct AnimatorControllerLayer {
    std::string name;
    std::vector<AnimatorState> states;
    std::string defaultState;  // empty: the first state
    std::vector<AnimatorStateTransition> anyStateTransitions;
    float defaultWeight = 1.f;
    int FindState(const std::string& name) const;
};

// A state machine asset: parameters and layers of states, each state with its clip.
//   {"name": "PanelAnim",
//    "parameters": [{"name": "Show", "type": "Bool", "default": true}],
//    "layers": [{"name": "Base Layer", "defaultState": "Idle",
//                "states": [{"name": "Show", "clip": {clip}, "speed": 1, "tag": "",
//                            "transitions": [{"to": "Hide", "conditions": [{"mode": "IfNot",
//                                            "parameter": "Show"}], "hasExitTime": false,
//                                            "duration": 0}]}],
//                "anyStateTransitions": [...]}]}
class AnimatorController : public Asset {
public:
    using Asset::Asset;
    const char* TypeName() const override { return "AnimatorController"; }
    std::vector<AnimatorControllerParameter> parameters;
    std::vector<AnimatorControllerLayer> layers;
    // Every clip used by a state.
    std::vector<std::shared_ptr<AnimationClip>> animationClips() const;

    static std::shared_ptr<AnimatorController> FromJson(const nlohmann::json& doc);
    nlohmann::json ToJson() const;
    // Where templates find controllers they name (bundles register themselves here).
    static inline std::function<std::shared_ptr<AnimatorController>(const std::string&)> Lookup;
    static std::shared_ptr<AnimatorController> Resolve(const nlohmann::json& doc);
};

// What a layer is playing.
struct AnimatorStateInfo {
    std::string name;       // the state's name
    std::string fullPath;   // "Layer.State"
    std::string tag;
    int fullPathHash = 0, shortNameHash = 0, tagHash = 0;
    float normalizedTime = 0;  // whole part: laps completed
    float length = 0;          // seconds of one lap at speed 1
    float speed = 1.f;
    float speedMultiplier = 1.f;
    bool loop = false;
    bool IsName(const std::string& n) const { return !name.empty() && (n == name || n == fullPath); }
    bool IsTag(const std::string& t) const { return t == tag; }
};

struct AnimatorClipInfo {
    std::shared_ptr<AnimationClip> clip;
    float weight = 1.f;
};

enum class AnimatorUpdateMode { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };
enum class AnimatorRecorderMode { Offline = 0, Playback = 1, Record = 2 };
enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };

// The state-machine animator. Every frame (every fixed step in AnimatePhysics mode, unscaled
// time in UnscaledTime mode) each layer checks the transitions of its current state, advances
// the state's time by the step times the animator's and the state's speed, and raises the
// events of the clips it passes on the node's components. Enabling the animator starts every
// layer in its default state with the parameters at their defaults (unless
// keepAnimatorStateOnDisable). In playback mode (StartPlayback) time does not advance.
class Animator : public Component {
public:
    const char* TypeName() const override { return "Animator"; }
    static int StringToHash(const std::string& name);

    const std::shared_ptr<AnimatorController>& runtimeAnimatorController() const { return controller_; }
    void SetRuntimeAnimatorController(std::shared_ptr<AnimatorController> c);

    float speed = 1.f;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    AnimatorCullingMode cullingMode = AnimatorCullingMode::AlwaysAnimate;
    bool applyRootMotion = false;
    bool keepAnimatorStateOnDisable = false;
    bool isInitialized() const { return controller_ != nullptr; }

    // Goes to a state at once. `stateName` is the state's name or "Layer.State"; layer -1 takes
    // the first layer that has it. With the default normalizedTime a state already current goes
    // on where it is and another starts at 0. A state that does not exist is a warning.
    void Play(const std::string& stateName, int layer = -1, float normalizedTime = -std::numeric_limits<float>::infinity());
    void PlayInFixedTime(const std::string& stateName, int layer = -1, float fixedTime = -std::numeric_limits<float>::infinity());
    // Blends from the current state to another over `normalizedTransitionDuration` of the current
    // state's length.
    void CrossFade(const std::string& stateName, float normalizedTransitionDuration, int layer = -1,
                   float normalizedTimeOffset = -std::numeric_limits<float>::infinity());
    void CrossFadeInFixedTime(const std::string& stateName, float fixedTransitionDuration, int layer = -1,
                              float fixedTimeOffset = 0.f);

    // Parameters (an unknown name, or one of another type, is a warning and changes nothing).
    void SetBool(const std::string& name, bool v);
    bool GetBool(const std::string& name) const;
    void SetFloat(const std::string& name, float v);
    float GetFloat(const std::string& name) const;
    void SetInteger(const std::string& name, int v);
    int GetInteger(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool HasParameter(const std::string& name) const;
    int parameterCount() const { return int(params_.size()); }

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    std::vector<AnimatorClipInfo> GetCurrentAnimatorClipInfo(int layer) const;
    std::vector<AnimatorClipInfo> GetNextAnimatorClipInfo(int layer) const;
    int GetCurrentAnimatorClipInfoCount(int layer) const { return int(GetCurrentAnimatorClipInfo(layer).size()); }

    int layerCount() const { return int(layers_.size()); }
    std::string GetLayerName(int layer) const;
    int GetLayerIndex(const std::string& name) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float w);

    // Playback mode: the animator holds still; time moves only when set.
    void StartPlayback();
    void StopPlayback();
    AnimatorRecorderMode recorderMode() const { return recorderMode_; }
    float playbackTime() const { return playbackTime_; }
    void SetPlaybackTime(float t);
    // Sets the normalized time of the current state of every layer.
    void ForceStateNormalizedTime(float normalizedTime);

    // Advances by `dt` seconds now (what the frame step does; works in playback mode too).
    void Update(float dt);
    // Back to the default states and parameter values.
    void Rebind();

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void OnEnable() override;
    void Update() override;
    void FixedUpdate() override;

private:
    struct Param {
        std::string name;
        AnimatorControllerParameterType type;
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct LayerRun {
        int current = -1;
        double time = 0;  // seconds in the current state (scaled by the state's speed)
        bool fresh = true;
        int next = -1;    // in transition to this state
        double nextTime = 0;
        bool nextFresh = true;
        double transitionElapsed = 0, transitionDuration = 0;
        float weight = 1.f;
    };
    Param* FindParam(const std::string& name, AnimatorControllerParameterType type, const char* op);
    const Param* FindParam(const std::string& name, AnimatorControllerParameterType type, const char* op) const;
    bool Resolve(const std::string& stateName, int layer, int& outLayer, int& outState) const;
    bool ConditionsHold(const AnimatorStateTransition& t) const;
    void ConsumeTriggers(const AnimatorStateTransition& t);
    void StartTransition(int layer, const AnimatorStateTransition& t);
    float StateSpeed(const AnimatorState& s) const;
    AnimatorStateInfo Info(int layer, int state, double time) const;
    void Step(float dt);

    std::shared_ptr<AnimatorController> controller_;
    std::vector<Param> params_;
    std::vector<LayerRun> layers_;
    AnimatorRecorderMode recorderMode_ = AnimatorRecorderMode::Offline;
    float playbackTime_ = 0;
    bool bound_ = false;
};

namespace anim {
// Registers the animation component types with the component registry.
void RegisterComponents();
} // namespace anim

} // namespace engine
