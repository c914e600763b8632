#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "character/SkillDisplayConfigData.h"
#include "core/Callbacks.h"
#include "engine/Component.h"
#include "engine/Delegate.h"

namespace engine {
class Animation;
class Node;
class NodeTemplate;
} // namespace engine

// Base of the two skill display players on a character node.
class BaseSkillDataPlay : public engine::Component {
public:
    using NewGoDelegate = engine::Delegate<engine::Node*(engine::NodeTemplate*)>;
    using RecoverGoDelegate = engine::Delegate<void(engine::Node*)>;

    const char* TypeName() const override { return "BaseSkillDataPlay"; }
    std::shared_ptr<SkillDisplayConfigData> SkillData;  // the description being played

    virtual void Stop() {}
    // A frame task on this component that, when `callback` is given, waits `time` game seconds
    // and calls it.
    engine::TaskHandle DoForTime(CompleteDelegate callback, float time);
};

// Plays the first main action of a description on the node's legacy animation component.
class ActionSkillDataPlay : public BaseSkillDataPlay {
public:
    const char* TypeName() const override { return "ActionSkillDataPlay"; }
    std::shared_ptr<ActionSkillData> mData;
    engine::Ref<engine::Animation> _mAnim;
    std::string CurrentAnimType = "Idle";
    bool IsPlay = true;

    void Play(std::shared_ptr<SkillDisplayConfigData> dataConfig, CompleteDelegate finishCallBack);
    // Drops a pending finish callback and stops every animation.
    void Stop() override;

protected:
    void Awake() override;
    void Update() override;
};

// Spawns and removes the effects of a description at their times.
class EffectSkillDataPlay : public BaseSkillDataPlay {
public:
    struct EffectDestroyData {
        engine::Ref<engine::Node> EffectObj;
        std::shared_ptr<EffectSkillData> Data;
    };
    const char* TypeName() const override { return "EffectSkillDataPlay"; }
    std::vector<EffectDestroyData> mEffectDataGroup;
    NewGoDelegate NewGoCallback;
    RecoverGoDelegate RecoverGoCallback;

    // Removes the effects that are not removed by time and forgets the records of removed effects.
    // Spawn and remove steps still waiting go on.
    void Stop() override;
    virtual void Play(std::shared_ptr<SkillDisplayConfigData> dataConfig, NewGoDelegate newGoFun,
                      RecoverGoDelegate recoverGoFun);

protected:
    void OnDestroy() override;

private:
    void Remove(engine::Node* node);
};

// The skill display player of a character: hands the body animation and the effects of a
// description to the two players it attaches to its node on first use.
class SkillConfigDataPlay : public engine::Component {
public:
    const char* TypeName() const override { return "SkillConfigDataPlay"; }
    std::map<SkillDisplayDataType, engine::Ref<BaseSkillDataPlay>> SkillDataPlayComponentDic;

    // `finishCallBack` belongs to the body animation: a description without a main action never
    // calls it.
    void PlaySkillData(std::shared_ptr<SkillDisplayConfigData> dataConfig, CompleteDelegate finishCallBack);
    void StopPlay();
    BaseSkillDataPlay* GetSkillPlayComponent(SkillDisplayDataType dataType);
    // Instantiates the template at this node's world position.
    engine::Node* NewGameObject(engine::NodeTemplate* prefab);
    static void DestroyGameObject(engine::Node* go);
};
