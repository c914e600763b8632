/*
 * Plays character animations by name through three classes with similar calls. AnimationAnim
 * records the name and speed and lets Update start the clip, StateAnim plays an animator state at
 * once, and SkeletalAnim refuses its calls by throwing. Completion callbacks run after a wait
 * worked out from the clip length, not on a signal from the animation. AnimatorCommon stands apart
 * and passes calls on to its node's animator.
 */
#include "character/AnimatorBase.h"

#include "core/TimerBehaviour.h"
#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"

namespace {

// Indexed by the value of AnimationType, up to and including Count, so the entries must keep the
// order of that enum.
constexpr const char* kTypeNames[] = {"Walk", "Idle", "IdleA", "Active", "Hit", "HitA", "Att", "Win", "Lose", "Count"};

// The arguments are taken by value because the coroutine outlives the call. The callback must not
// be empty; PlayAnimation checks that.
engine::FrameTask WaitThenCall(CompleteDelegate callback, float time) {
    co_await engine::WaitSeconds{time};
    callback();
}

} // namespace

const char* AnimationTypeName(AnimationType t) {
    int i = int(t);
    return i >= 0 && i <= int(AnimationType::Count) ? kTypeNames[i] : "";
}

// ---- AnimationAnim ----

void AnimationAnim::InitAnim() { _mAnim = engine::Ref<engine::Animation>(node()->GetComponent<engine::Animation>()); }

void AnimationAnim::PlayAnimation(const std::string& animType, float timeScale, int, CompleteDelegate callBack) {
    engine::Animation* anim = _mAnim.get();
    if (!anim) return;
    anim->SetEnabled(true);
    // A clip already playing is stopped, so that the Play in Update starts it anew.
    if (anim->IsPlaying(animType)) anim->Stop();
    engine::AnimationState* state = anim->GetState(animType);
    if (!state) throw engine::HostError("AnimationAnim.PlayAnimation: no animation named \"" + animType + "\"");
    state->speed = timeScale;
    CurrentAnimType = animType;
    // A clip of 2 seconds at timeScale 2 has run through after 1 second, yet its callback comes
    // after 2. Calls without a callback skip this block, so PlayIdleAnim leaves an attack's
    // callback waiting.
    if (callBack) {
        StopAllTasks();  // a callback still waiting from an earlier call is dropped
        // The clip's own length, not divided by the speed.
        StartTask(WaitThenCall(std::move(callBack), state->length()));
    }
}

void AnimationAnim::PlayAttAnim(CompleteDelegate callBack) { PlayAnimation("Att", 1.0f, 1, std::move(callBack)); }

void AnimationAnim::PlayIdleAnim() {
    if (_mAnim) PlayAnimation("Idle", 1.0f, 1, nullptr);
}

void AnimationAnim::Update() {
    // Keeps the current animation playing (nothing to do until the component is set).
    if (engine::Animation* anim = _mAnim.get()) anim->Play(CurrentAnimType);
}

// ---- StateAnim ----

void StateAnim::Awake() {
    _mAnim = engine::Ref<engine::Animator>(node()->GetComponent<engine::Animator>());
    LocalGlow = engine::Ref<engine::Node>(node()->FindChild("LocalGlow"));
    LocalcircleGlow = engine::Ref<engine::Node>(node()->FindChild("LocalcircleGlow"));
    // The glow children are required here, but a missing animator is tolerated: PlayAnimation then
    // returns and its callback is not called.
    if (!LocalGlow || !LocalcircleGlow)
        throw engine::HostError("StateAnim on \"" + node()->GetName() + "\" needs the children \"LocalGlow\" and \"LocalcircleGlow\"");
}

void StateAnim::SetGlowEffActive(bool active) {
    engine::Node* a = LocalGlow.get();
    engine::Node* b = LocalcircleGlow.get();
    if (!a || !b) throw engine::HostError("StateAnim.SetGlowEffActive: a glow node is missing");
    a->SetActive(active);
    b->SetActive(active);
}

void StateAnim::PlayAnimation(const std::string& animType, float, int, CompleteDelegate callBack) {
    engine::Animator* animator = _mAnim.get();
    if (!animator) return;
    SetGlowEffActive(animType == "Active");
    animator->SetEnabled(true);
    // With mColor "Red" and animType "Att" the state is "RedAtt". Play must precede the clip
    // query, which reports on the current state.
    animator->Play(mColor + animType);
    auto clips = animator->GetCurrentAnimatorClipInfo(0);
    if (clips.empty() || !clips.front().clip)
        throw engine::HostError("StateAnim.PlayAnimation: the animator reports no clip for \"" + mColor + animType + "\"");
    // The countdown below lasts twice this length: a clip of 0.5 seconds calls back after 1
    // second.
    float length = clips.front().clip->length();
    // Through a countdown on the animator's node: disabling that node drops it.
    if (callBack) TimerBehaviour::SetTimer(animator->node(), length * 2, std::move(callBack));
}

void StateAnim::PlayAttAnim(CompleteDelegate callBack) { PlayAnimation("Att", 1.0f, 1, std::move(callBack)); }

void StateAnim::PlayIdleAnim() {
    if (_mAnim) PlayAnimation("Idle", 1.0f, 1, nullptr);
}

void StateAnim::StopAnim() {
    if (engine::Animator* a = _mAnim.get()) a->SetEnabled(false);
}

// ---- SkeletalAnim ----

namespace {
// Each SkeletalAnim method ends here, so a callback passed to one is never called.
[[noreturn]] void NotImplemented(const char* op) {
    throw engine::HostError(std::string("SkeletalAnim.") + op + ": skeletal animation is not implemented");
}
} // namespace

void SkeletalAnim::PlayAnimation(const std::string&, float, int, CompleteDelegate) { NotImplemented("PlayAnimation"); }
void SkeletalAnim::PlayAttAnim(CompleteDelegate) { NotImplemented("PlayAttAnim"); }
void SkeletalAnim::PlayIdleAnim() { NotImplemented("PlayIdleAnim"); }
void SkeletalAnim::StopAnim() { NotImplemented("StopAnim"); }

// ---- AnimatorCommon ----

AnimatorCommon* AnimatorCommon::GetAnimatorCommon(engine::Node* go) {
    // Past this test the component is added when the node lacks it, so asking can change the node.
    if (!go) return nullptr;
    return go->GetOrAddComponent<AnimatorCommon>();
}

void AnimatorCommon::Awake() { mAnimator = engine::Ref<engine::Animator>(node()->GetComponent<engine::Animator>()); }

engine::Animator& AnimatorCommon::Need(const char* op) {
    // Looks again when the reference is empty, so an animator added after Awake is still found.
    // Without one the forwarding calls below throw, unlike PlayAnimation above, which returns
    // quietly.
    if (!mAnimator) mAnimator = engine::Ref<engine::Animator>(node()->GetComponent<engine::Animator>());
    engine::Animator* a = mAnimator.get();
    if (!a) throw engine::HostError(std::string("AnimatorCommon.") + op + ": \"" + node()->GetName() + "\" has no animator");
    return *a;
}

void AnimatorCommon::StartPlayback() { Need("StartPlayback").StartPlayback(); }
void AnimatorCommon::StopPlayback() { Need("StopPlayback").StopPlayback(); }
void AnimatorCommon::ForceStateNormalizedTime(float t) { Need("ForceStateNormalizedTime").ForceStateNormalizedTime(t); }
void AnimatorCommon::Play(const std::string& name, int layer) { Need("Play").Play(name, layer); }
