/*
 * Makes copies of skill descriptions and loads the parse item templates. GetNew builds a fresh
 * description and fills it through the Copy of each action and effect, so the new lists share no
 * entry objects with the source. The template getters all go through one loader and differ only in
 * their path.
 */
#include "character/SkillDisplayConfigData.h"

#include "scriptutil/CommonTool.h"

// An action with Speed 2 and cross-fading on is copied with Speed 1 and cross-fading off.
std::shared_ptr<ActionSkillData> ActionSkillData::Copy() const {
    auto c = std::make_shared<ActionSkillData>();
    c->PlayerPrefab = PlayerPrefab;
    c->AnimName = AnimName;
    return c;  // Speed 1.0, IsCrossFade false
}

// Unlike an action's Copy, this keeps every member, timing included.
std::shared_ptr<EffectSkillData> EffectSkillData::Copy() const { return std::make_shared<EffectSkillData>(*this); }

std::shared_ptr<SkillDisplayConfigData> SkillDisplayConfigData::GetNew(const SkillDisplayConfigData* resData) {
    // The copy takes the source's name; with no source it gets an empty name and empty lists.
    auto d = std::make_shared<SkillDisplayConfigData>(resData ? resData->GetName() : std::string());
    if (!resData) return d;
    // Null entries are copied as null, so positions match the source.
    for (auto& a : resData->MainActionSkillData) d->MainActionSkillData.push_back(a ? a->Copy() : nullptr);
    for (auto& e : resData->EffectActionSkillData) d->EffectActionSkillData.push_back(e ? e->Copy() : nullptr);
    return d;
}

namespace {
std::shared_ptr<engine::NodeTemplate> LoadTemplate(const char* path) {
    // The cast gives null when the loaded resource is not a node template.
    return std::dynamic_pointer_cast<engine::NodeTemplate>(Zentrik::Game::CommonTool::LoadResource(path, "gameobject"));
}
} // namespace

std::shared_ptr<engine::NodeTemplate> PlayerConstData::ActionSkillParsePrefab() {
    return LoadTemplate("Prefabs/SkillParseItem/ActionSkillParse");
}
std::shared_ptr<engine::NodeTemplate> PlayerConstData::AtkMoveSkillParsePrefab() {
    return LoadTemplate("Prefabs/SkillParseItem/AttackMoveSkillParse");
}
std::shared_ptr<engine::NodeTemplate> PlayerConstData::BeAtkSkillParsePrefab() {
    return LoadTemplate("Prefabs/SkillParseItem/BeAtkSkillParse");
}
std::shared_ptr<engine::NodeTemplate> PlayerConstData::BeAttackBackUpMoveParsePrefab() {
    return LoadTemplate("Prefabs/SkillParseItem/BeAttackBackUpMoveSkillParse");
}
std::shared_ptr<engine::NodeTemplate> PlayerConstData::BeAttackFlyParsePrefab() {
    return LoadTemplate("Prefabs/SkillParseItem/BeAttackFlySKillParse");
}
std::shared_ptr<engine::NodeTemplate> PlayerConstData::ForceDamageSkillParsePrefab() {
    return LoadTemplate("Prefabs/SkillParseItem/ForceDamageSkillParse");
}
std::shared_ptr<engine::NodeTemplate> PlayerConstData::PreActionSkillParsePrefab() {
    return LoadTemplate("Prefabs/SkillParseItem/PreActionSkillParse");
}
