/*
 * Plays a skill description as one body animation plus a set of timed effects. SkillConfigDataPlay
 * is the entry point: it finds or attaches a player for each part and passes them the same shared
 * description. The action player requests its animation again in every Update and runs the finish
 * callback from a timed task. The effect player creates and removes nodes through delegates
 * supplied by the entry point, and keeps a record of each spawned node so that Stop and OnDestroy
 * can find it.
 */
#include "character/SkillDataPlay.h"

#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/Template.h"
#include "engine/Transform.h"
#include "engine/anim/Animation.h"

using engine::Node;

namespace {

// The parameters are taken by value because the coroutine outlives the call that starts it; a
// reference could dangle by the time the wait ends.
engine::FrameTask WaitThenCall(CompleteDelegate callback, float time) {
    co_await engine::WaitSeconds{time};
    callback();
}

engine::FrameTask WaitThenRun(std::function<void()> step, float time) {
    co_await engine::WaitSeconds{time};
    step();
}

// A node that is gone or on its way out (destruction takes effect at the end of the frame).
bool Exists(const engine::Ref<Node>& n) { return n && !n->IsPendingDestroy(); }

} // namespace

engine::TaskHandle BaseSkillDataPlay::DoForTime(CompleteDelegate callback, float time) {
    if (!callback) return {};
    return StartTask(WaitThenCall(std::move(callback), time));
}

// ---- ActionSkillDataPlay ----

void ActionSkillDataPlay::Awake() { _mAnim = engine::Ref<engine::Animation>(node()->GetComponent<engine::Animation>()); }

void ActionSkillDataPlay::Play(std::shared_ptr<SkillDisplayConfigData> dataConfig, CompleteDelegate finishCallBack) {
    if (!dataConfig || dataConfig->MainActionSkillData.empty() || !dataConfig->MainActionSkillData.front())
        throw engine::HostError("ActionSkillDataPlay.Play: the description has no main action");
    // Must come before the new state is set and the new wait is started, since Stop clears IsPlay
    // and cancels this component's tasks. The checks above run first, so a bad description leaves
    // the current animation playing.
    Stop();
    IsPlay = true;
    SkillData = dataConfig;
    mData = dataConfig->MainActionSkillData.front();
    CurrentAnimType = mData->AnimName;
    if (!_mAnim) _mAnim = engine::Ref<engine::Animation>(node()->GetComponent<engine::Animation>());
    engine::Animation* anim = _mAnim.get();
    if (!anim) return;
    anim->SetEnabled(true);
    engine::AnimationState* state = anim->GetState(CurrentAnimType);
    if (!state) throw engine::HostError("ActionSkillDataPlay.Play: no animation named \"" + CurrentAnimType + "\"");
    // A 2 second clip at Speed 2 runs through in 1 second, yet its finish callback still comes
    // after 2.
    state->speed = mData->Speed;
    // The wait is the clip's own length, whatever the speed.
    if (finishCallBack) DoForTime(std::move(finishCallBack), state->length());
}

void ActionSkillDataPlay::Update() {
    if (!IsPlay || !mData) return;
    engine::Animation* anim = _mAnim.get();
    if (!anim) return;
    if (mData->IsCrossFade)
        anim->CrossFade(CurrentAnimType);
    else
        anim->Play(CurrentAnimType);
}

void ActionSkillDataPlay::Stop() {
    StopAllTasks();
    // Without this the next Update would start the animation again.
    IsPlay = false;
    if (engine::Animation* anim = _mAnim.get()) anim->Stop();
}

// ---- EffectSkillDataPlay ----

void EffectSkillDataPlay::Remove(Node* node) {
    // Skipping nodes already marked for destruction keeps one from being handed back or destroyed
    // twice.
    if (!node || node->IsPendingDestroy()) return;
    if (RecoverGoCallback)
        RecoverGoCallback(node);
    else
        engine::Destroy(node);
}

void EffectSkillDataPlay::Play(std::shared_ptr<SkillDisplayConfigData> dataConfig, NewGoDelegate newGoFun,
                               RecoverGoDelegate recoverGoFun) {
    Stop();
    SkillData = dataConfig;
    NewGoCallback = std::move(newGoFun);
    RecoverGoCallback = std::move(recoverGoFun);
    if (!dataConfig) return;
    // The steps below may run long after this call, so they hold a Ref and test it instead of
    // capturing a bare this.
    engine::Ref<EffectSkillDataPlay> self(this);
    for (const auto& entry : dataConfig->EffectActionSkillData) {
        if (!entry) continue;
        // The node spawned for this entry, shared by its spawn and remove steps.
        auto spawned = std::make_shared<engine::Ref<Node>>();
        auto spawn = [self, entry, spawned] {
            EffectSkillDataPlay* p = self.get();
            if (!p || !p->NewGoCallback) return;
            Node* n = p->NewGoCallback(entry->EffectPrefab.get());
            *spawned = engine::Ref<Node>(n);
            // If the delegate returned no node, the record holds an empty Ref, and the next Stop
            // erases it.
            p->mEffectDataGroup.push_back({engine::Ref<Node>(n), entry});
        };
        auto remove = [self, spawned] {
            EffectSkillDataPlay* p = self.get();
            if (p && Exists(*spawned)) p->Remove(spawned->get());
        };
        // With start time 0.5 and destroy time 2, the node appears at 0.5 seconds, goes at 2 and
        // so lives 1.5 seconds. A start time of zero or less spawns within this call.
        if (entry->EffectStartTime > 0)
            StartTask(WaitThenRun(spawn, entry->EffectStartTime));
        else
            spawn();
        // Counted from this call, not from the spawn.
        if (entry->IsDestroyByTime && entry->EffectDestroyTime > 0) StartTask(WaitThenRun(remove, entry->EffectDestroyTime));
    }
}

void EffectSkillDataPlay::Stop() {
    // Effects with a removal time are left to their own task. A record without data counts as not
    // timed.
    for (auto& rec : mEffectDataGroup)
        if (!(rec.Data && rec.Data->IsDestroyByTime) && Exists(rec.EffectObj)) Remove(rec.EffectObj.get());
    // Runs from the back so that an erase shifts only entries already visited. With three records
    // i takes the values 2, 1, 0, and with none the loop is skipped.
    for (size_t i = mEffectDataGroup.size(); i-- > 0;)
        if (!Exists(mEffectDataGroup[i].EffectObj)) mEffectDataGroup.erase(mEffectDataGroup.begin() + long(i));
}

void EffectSkillDataPlay::OnDestroy() {
    // Timed effects go too, and directly, without the recover delegate.
    for (auto& rec : mEffectDataGroup)
        if (Exists(rec.EffectObj)) engine::Destroy(rec.EffectObj.get());
    mEffectDataGroup.clear();
}

// ---- SkillConfigDataPlay ----

void SkillConfigDataPlay::PlaySkillData(std::shared_ptr<SkillDisplayConfigData> dataConfig, CompleteDelegate finishCallBack) {
    if (!dataConfig) throw engine::HostError("SkillConfigDataPlay.PlaySkillData: no description");
    if (!dataConfig->MainActionSkillData.empty()) {
        // The cast relies on GetSkillPlayComponent pairing each type with one player class; keep
        // that switch and these casts in step.
        auto* action = static_cast<ActionSkillDataPlay*>(GetSkillPlayComponent(SkillDisplayDataType::MainAction_基础动作));
        action->Play(dataConfig, std::move(finishCallBack));
    }
    if (!dataConfig->EffectActionSkillData.empty()) {
        auto* effect = static_cast<EffectSkillDataPlay*>(GetSkillPlayComponent(SkillDisplayDataType::EffectAction_特效));
        engine::Ref<SkillConfigDataPlay> self(this);
        effect->Play(
            dataConfig,
            [self](engine::NodeTemplate* prefab) -> Node* {
                SkillConfigDataPlay* p = self.get();
                return p ? p->NewGameObject(prefab) : nullptr;
            },
            BaseSkillDataPlay::RecoverGoDelegate(&SkillConfigDataPlay::DestroyGameObject));
    }
}

void SkillConfigDataPlay::StopPlay() {
    for (auto& [type, player] : SkillDataPlayComponentDic)
        if (BaseSkillDataPlay* p = player.get()) p->Stop();
}

BaseSkillDataPlay* SkillConfigDataPlay::GetSkillPlayComponent(SkillDisplayDataType dataType) {
    auto it = SkillDataPlayComponentDic.find(dataType);
    // A cached player that no longer exists falls through and is replaced by a new one.
    if (it != SkillDataPlayComponentDic.end())
        if (BaseSkillDataPlay* p = it->second.get()) return p;
    BaseSkillDataPlay* p = nullptr;
    switch (dataType) {
        case SkillDisplayDataType::MainAction_基础动作: p = node()->AddComponent<ActionSkillDataPlay>(); break;
        case SkillDisplayDataType::EffectAction_特效: p = node()->AddComponent<EffectSkillDataPlay>(); break;
        default: throw engine::HostError("SkillConfigDataPlay: unknown skill data type " + std::to_string(int(dataType)));
    }
    SkillDataPlayComponentDic[dataType] = engine::Ref<BaseSkillDataPlay>(p);
    return p;
}

Node* SkillConfigDataPlay::NewGameObject(engine::NodeTemplate* prefab) {
    if (!prefab) throw engine::HostError("SkillConfigDataPlay.NewGameObject: no template");
    Node* go = engine::Instantiate(*prefab);
    go->transform().SetPosition(transform().position());
    return go;
}

// Static, so the recover delegate needs no living SkillConfigDataPlay.
void SkillConfigDataPlay::DestroyGameObject(Node* go) {
    if (go) engine::Destroy(go);
}
