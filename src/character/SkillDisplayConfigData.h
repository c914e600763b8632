#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Asset.h"

// The description of a skill display: one body animation and any number of timed effects.
// Entries are plain records; a description is a data asset (made in the editor, or copied and
// filled by scripts).

// Marker of the two entry kinds.
class ISkillData {
public:
    virtual ~ISkillData() = default;
};

class ActionSkillData : public ISkillData {
public:
    std::string AnimName;                             // the animation to play
    float Speed = 1.0f;                               // playback speed
    bool IsCrossFade = false;                         // cross-fade to the animation instead of switching
    std::shared_ptr<engine::NodeTemplate> PlayerPrefab;  // the character (carried along, not played)

    // A new entry with the same animation and character; speed 1.0 and no cross-fade.
    std::shared_ptr<ActionSkillData> Copy() const;
};

class EffectSkillData : public ISkillData {
public:
    std::shared_ptr<engine::NodeTemplate> EffectPrefab;
    float EffectStartTime = 0;     // seconds after the start
    bool IsDestroyByTime = false;
    float EffectDestroyTime = 0;   // seconds after the start, when IsDestroyByTime

    std::shared_ptr<EffectSkillData> Copy() const;
};

enum class SkillDisplayDataType { MainAction_基础动作 = 0, EffectAction_特效 = 1 };

class SkillDisplayConfigData : public engine::Asset {
public:
    using engine::Asset::Asset;
    const char* TypeName() const override { return "SkillDisplayConfigData"; }

    std::vector<std::shared_ptr<ActionSkillData>> MainActionSkillData;  // only the first is played
    std::vector<std::shared_ptr<EffectSkillData>> EffectActionSkillData;

    // A new description with empty lists, holding a copy of every entry of `resData` when given.
    static std::shared_ptr<SkillDisplayConfigData> GetNew(const SkillDisplayConfigData* resData = nullptr);
    std::shared_ptr<SkillDisplayConfigData> Copy() const { return GetNew(this); }
    // Descriptions are saved by the content editor; at run time this does nothing.
    void Save(const std::string& filePath) const {}
};

// Names and template paths shared by the character display.
class PlayerConstData {
public:
    static constexpr const char* IdleAnimName = "stand";
    static constexpr const char* RunAnimName = "run";
    static constexpr const char* SkillDisplayDataPath = "GameConfig/SkillDisplayConfig/";

    static std::shared_ptr<engine::NodeTemplate> ActionSkillParsePrefab();
    static std::shared_ptr<engine::NodeTemplate> AtkMoveSkillParsePrefab();
    static std::shared_ptr<engine::NodeTemplate> BeAtkSkillParsePrefab();
    static std::shared_ptr<engine::NodeTemplate> BeAttackBackUpMoveParsePrefab();
    static std::shared_ptr<engine::NodeTemplate> BeAttackFlyParsePrefab();
    static std::shared_ptr<engine::NodeTemplate> ForceDamageSkillParsePrefab();
    static std::shared_ptr<engine::NodeTemplate> PreActionSkillParsePrefab();
};
