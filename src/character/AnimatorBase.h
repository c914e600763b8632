#pragma once
#include <string>

#include "core/Callbacks.h"
#include "engine/Component.h"
#include "engine/Object.h"

namespace engine {
class Animation;
class Animator;
class Node;
} // namespace engine

// The animation names every character kind knows.
enum class AnimationType { Walk = 0, Idle = 1, IdleA = 2, Active = 3, Hit = 4, HitA = 5, Att = 6, Win = 7, Lose = 8, Count = 9 };
const char* AnimationTypeName(AnimationType t);

// One script interface over the kinds of character animation.
class AnimatorBase : public engine::Component {
public:
    const char* TypeName() const override { return "AnimatorBase"; }
    std::string mColor;  // put in front of animator state names

    // `round` is not used; `timeScale` only by the legacy kind.
    virtual void PlayAnimation(const std::string& animType, float timeScale, int round, CompleteDelegate callBack) = 0;
    virtual void PlayAttAnim(CompleteDelegate callBack) = 0;
    virtual void PlayIdleAnim() = 0;
    virtual void StopAnim() = 0;
};

// Over the legacy named-clip animation component.
class AnimationAnim : public AnimatorBase {
public:
    const char* TypeName() const override { return "AnimationAnim"; }
    engine::Ref<engine::Animation> _mAnim;
    std::string CurrentAnimType = "Idle";

    // Takes the node's animation component.
    void InitAnim();
    void PlayAnimation(const std::string& animType, float timeScale, int round, CompleteDelegate callBack) override;
    void PlayAttAnim(CompleteDelegate callBack) override;
    void PlayIdleAnim() override;
    void StopAnim() override {}

protected:
    void Update() override;
};

// Over the state-machine animator; the glow children follow the "Active" animation.
class StateAnim : public AnimatorBase {
public:
    const char* TypeName() const override { return "StateAnim"; }
    engine::Ref<engine::Animator> _mAnim;
    engine::Ref<engine::Node> LocalGlow;
    engine::Ref<engine::Node> LocalcircleGlow;

    void PlayAnimation(const std::string& animType, float timeScale, int round, CompleteDelegate callBack) override;
    void PlayAttAnim(CompleteDelegate callBack) override;
    void PlayIdleAnim() override;
    void StopAnim() override;
    void SetGlowEffActive(bool active);

protected:
    void Awake() override;
};

// A skeletal animation kind that is not available in this host: every operation fails.
class SkeletalAnim : public AnimatorBase {
public:
    const char* TypeName() const override { return "SkeletalAnim"; }
    void PlayAnimation(const std::string& animType, float timeScale, int round, CompleteDelegate callBack) override;
    void PlayAttAnim(CompleteDelegate callBack) override;
    void PlayIdleAnim() override;
    void StopAnim() override;
};

// A script handle on a node's animator.
class AnimatorCommon : public engine::Component {
public:
    const char* TypeName() const override { return "AnimatorCommon"; }
    engine::Ref<engine::Animator> mAnimator;

    // The component on `go`, attached if missing (none for no node).
    static AnimatorCommon* GetAnimatorCommon(engine::Node* go);
    void StartPlayback();
    void StopPlayback();
    void ForceStateNormalizedTime(float normalizedTime);
    void Play(const std::string& name, int layer);

protected:
    void Awake() override;

private:
    engine::Animator& Need(const char* op);
};
