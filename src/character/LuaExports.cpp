// Script-visible names of the character folder. See docs/lua-api.md.
#include "character/LuaExports.h"

#include <memory>
#include <optional>
#include <string>

#include "character/AnimatorBase.h"
#include "character/GMTool.h"
#include "character/SkillDataPlay.h"
#include "character/SkillDisplayConfigData.h"
#include "engine/Node.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/render/Texture.h"
#include "engine/LuaScriptOwned.h"
#include "luabind/Luabind.h"

using engine::Node;

namespace {

using OptDone = std::optional<CompleteDelegate>;
// Turns an absent callback into an empty delegate, so the players need just one test: DoForTime
// and ActionSkillDataPlay::Play both treat an empty delegate as nothing to call.
CompleteDelegate Or(OptDone d) { return d ? std::move(*d) : CompleteDelegate(); }

using Config = std::shared_ptr<SkillDisplayConfigData>;
using OwnedConfig = engine::ScriptOwned<SkillDisplayConfigData>;

// Descriptions reach scripts as handles; the players keep the description they play.
Config Share(SkillDisplayConfigData* d) {
    // shared_from_this joins the ownership that already exists; a new shared_ptr made from the raw
    // pointer would delete the object a second time. The description must therefore already be
    // held by a shared_ptr, as those from GetNew and Copy are. The cast goes back from the base
    // type to the description type. A null handle stays null and is left for the players to
    // reject.
    return d ? std::static_pointer_cast<SkillDisplayConfigData>(d->shared_from_this()) : nullptr;
}

} // namespace

// The quoted names are what scripts depend on, so a C++ member can be renamed freely as long as
// its string stays the same. Within this function a base is bound before the types that name it in
// Base, and new bindings should keep that order. Lambdas stand in where a script call differs from
// the C++ signature, such as an optional callback or a raw description handle.
void RegisterCharacterLua(luabind::State& lua) {
    // ---- skill display ----
    lua.Enum<SkillDisplayDataType>("SkillDisplayDataType", {{"MainAction_基础动作", SkillDisplayDataType::MainAction_基础动作},
                                                            {"EffectAction_特效", SkillDisplayDataType::EffectAction_特效}});
    // Created in shared ownership because a description holds its actions by shared pointer, and
    // so does the player while one is playing. Copy carries over the name and PlayerPrefab but not
    // Speed or IsCrossFade, so a script that wants those must set them again on the copy.
    lua.Bind<ActionSkillData>("ActionSkillData")
        .SharedConstructor<>()
        .Property<&ActionSkillData::AnimName>("AnimName")
        .Property<&ActionSkillData::Speed>("Speed")
        .Property<&ActionSkillData::IsCrossFade>("IsCrossFade")
        .Property<&ActionSkillData::PlayerPrefab>("PlayerPrefab")
        .Method<&ActionSkillData::Copy>("Copy");
    // An effect that is already scheduled still reads this object. The start and destroy times are
    // taken when Play is called, so later changes to them have no effect on that run. EffectPrefab
    // is read at the moment of spawning, and IsDestroyByTime is read again by Stop.
    lua.Bind<EffectSkillData>("EffectSkillData")
        .SharedConstructor<>()
        .Property<&EffectSkillData::EffectPrefab>("EffectPrefab")
        .Property<&EffectSkillData::EffectStartTime>("EffectStartTime")
        .Property<&EffectSkillData::IsDestroyByTime>("IsDestroyByTime")
        .Property<&EffectSkillData::EffectDestroyTime>("EffectDestroyTime")
        .Method<&EffectSkillData::Copy>("Copy");
    // No constructor is bound here; scripts get a new description from GetNew or Copy. GetNew is
    // bound twice because a default argument is not part of a C++ function's type, so the forms
    // with and without a source each need their own lambda. The results are wrapped in
    // ScriptOwned, unlike the handles that Share receives.
    lua.Bind<SkillDisplayConfigData>("SkillDisplayConfigData")
        .Base<engine::Asset>()
        .Static<[](SkillDisplayConfigData* resData) { return OwnedConfig(SkillDisplayConfigData::GetNew(resData)); }>("GetNew")
        .Static<[]() { return OwnedConfig(SkillDisplayConfigData::GetNew()); }>("GetNew")
        .Method<[](const SkillDisplayConfigData& d) { return OwnedConfig(d.Copy()); }>("Copy")
        .Method<&SkillDisplayConfigData::Save>("Save")
        .Property<&SkillDisplayConfigData::MainActionSkillData>("MainActionSkillData")
        .Property<&SkillDisplayConfigData::EffectActionSkillData>("EffectActionSkillData");

    // Stop is virtual, so this one binding runs the version of the player it is called on. The
    // DoForTime lambda drops the task handle, so a script gets nothing back with which to cancel a
    // single wait. On an action player, Stop cancels the waits together.
    lua.Bind<BaseSkillDataPlay>("BaseSkillDataPlay")
        .Base<engine::Component>()
        .ReadOnly<&BaseSkillDataPlay::SkillData>("SkillData")
        .Method<&BaseSkillDataPlay::Stop>("Stop")
        .Method<[](BaseSkillDataPlay& p, OptDone callback, float time) { p.DoForTime(Or(std::move(callback)), time); }>(
            "DoForTime");
    // Update reads CurrentAnimType and IsPlay every frame, so writing them from a script takes
    // effect at the next update. Setting IsPlay to false ends the repeated play requests without
    // stopping the animation or dropping the finish callback; Stop does all three. A new
    // CurrentAnimType does not receive the description's Speed, which Play set on the earlier
    // animation's state.
    lua.Bind<ActionSkillDataPlay>("ActionSkillDataPlay")
        .Base<BaseSkillDataPlay>()
        .Method<[](ActionSkillDataPlay& p, SkillDisplayConfigData* data, OptDone done) { p.Play(Share(data), Or(std::move(done))); }>("Play")
        .ReadOnly<&ActionSkillDataPlay::mData>("mData")
        .Property<&ActionSkillDataPlay::CurrentAnimType>("CurrentAnimType")
        .Property<&ActionSkillDataPlay::IsPlay>("IsPlay");
    // Play is not bound here because it needs delegates that create and remove nodes. Scripts
    // start effects through PlaySkillData, which supplies both.
    lua.Bind<EffectSkillDataPlay>("EffectSkillDataPlay").Base<BaseSkillDataPlay>();
    // DestroyGameObject is static in C++. The lambda accepts and ignores a player so that scripts
    // can call it on an instance, in the same form as NewGameObject.
    lua.Bind<SkillConfigDataPlay>("SkillConfigDataPlay")
        .Base<engine::Component>()
        .Method<[](SkillConfigDataPlay& p, SkillDisplayConfigData* data, OptDone done) {
            p.PlaySkillData(Share(data), Or(std::move(done)));
        }>(
            "PlaySkillData")
        .Method<&SkillConfigDataPlay::StopPlay>("StopPlay")
        .Method<&SkillConfigDataPlay::GetSkillPlayComponent>("GetSkillPlayComponent")
        .Method<&SkillConfigDataPlay::NewGameObject>("NewGameObject")
        .Method<[](SkillConfigDataPlay&, Node* go) { SkillConfigDataPlay::DestroyGameObject(go); }>("DestroyGameObject");
    // The names and the path are copied into strings at registration. The prefab entries are bound
    // to getter functions instead, and each run of such a getter asks for the resource again.
    lua.Bind<PlayerConstData>("PlayerConstData")
        .Constant("IdleAnimName", std::string(PlayerConstData::IdleAnimName))
        .Constant("RunAnimName", std::string(PlayerConstData::RunAnimName))
        .Constant("SkillDisplayDataPath", std::string(PlayerConstData::SkillDisplayDataPath))
        .StaticProperty<&PlayerConstData::ActionSkillParsePrefab>("ActionSkillParsePrefab")
        .StaticProperty<&PlayerConstData::AtkMoveSkillParsePrefab>("AtkMoveSkillParsePrefab")
        .StaticProperty<&PlayerConstData::BeAtkSkillParsePrefab>("BeAtkSkillParsePrefab")
        .StaticProperty<&PlayerConstData::BeAttackBackUpMoveParsePrefab>("BeAttackBackUpMoveParsePrefab")
        .StaticProperty<&PlayerConstData::BeAttackFlyParsePrefab>("BeAttackFlyParsePrefab")
        .StaticProperty<&PlayerConstData::ForceDamageSkillParsePrefab>("ForceDamageSkillParsePrefab")
        .StaticProperty<&PlayerConstData::PreActionSkillParsePrefab>("PreActionSkillParsePrefab");

    // ---- animation wrappers ----
    lua.Enum<AnimationType>("AnimationType", {{"Walk", AnimationType::Walk},
                                              {"Idle", AnimationType::Idle},
                                              {"IdleA", AnimationType::IdleA},
                                              {"Active", AnimationType::Active},
                                              {"Hit", AnimationType::Hit},
                                              {"HitA", AnimationType::HitA},
                                              {"Att", AnimationType::Att},
                                              {"Win", AnimationType::Win},
                                              {"Lose", AnimationType::Lose},
                                              {"Count", AnimationType::Count}});
    // The calls are virtual, so scripts can drive any of the kinds through these bindings without
    // knowing which one a node carries. Only the callback is optional: timeScale and round are
    // plain parameters, even for the kinds that ignore them.
    lua.Bind<AnimatorBase>("AnimatorBase")
        .Base<engine::Component>()
        .Property<&AnimatorBase::mColor>("mColor")
        .Method<[](AnimatorBase& a, const std::string& animType, float timeScale, int round, OptDone done) {
            a.PlayAnimation(animType, timeScale, round, Or(std::move(done)));
        }>("PlayAnimation")
        .Method<[](AnimatorBase& a, OptDone done) { a.PlayAttAnim(Or(std::move(done))); }>("PlayAttAnim")
        .Method<&AnimatorBase::PlayIdleAnim>("PlayIdleAnim")
        .Method<&AnimatorBase::StopAnim>("StopAnim");
    // _mAnim is writable here, so a script can point the wrapper at another animation component or
    // call InitAnim to take the node's own. StateAnim exposes its animator as read-only.
    lua.Bind<AnimationAnim>("AnimationAnim")
        .Base<AnimatorBase>()
        .Property<&AnimationAnim::_mAnim>("_mAnim")
        .Property<&AnimationAnim::CurrentAnimType>("CurrentAnimType")
        .Method<&AnimationAnim::InitAnim>("InitAnim");
    lua.Bind<StateAnim>("StateAnim")
        .Base<AnimatorBase>()
        .ReadOnly<&StateAnim::_mAnim>("_mAnim")
        .ReadOnly<&StateAnim::LocalGlow>("LocalGlow")
        .ReadOnly<&StateAnim::LocalcircleGlow>("LocalcircleGlow")
        .Method<&StateAnim::SetGlowEffActive>("SetGlowEffActive");
    // Adds no members of its own. The inherited calls reach this kind's overrides, so a script
    // sees their failure instead of a missing method.
    lua.Bind<SkeletalAnim>("SkeletalAnim").Base<AnimatorBase>();
    // GetAnimatorCommon is bound as a static because it takes a node and may have to attach the
    // component first, so no instance can be required.
    lua.Bind<AnimatorCommon>("AnimatorCommon")
        .Base<engine::Component>()
        .Static<&AnimatorCommon::GetAnimatorCommon>("GetAnimatorCommon")
        .ReadOnly<&AnimatorCommon::mAnimator>("mAnimator")
        .Method<&AnimatorCommon::StartPlayback>("StartPlayback")
        .Method<&AnimatorCommon::StopPlayback>("StopPlayback")
        .Method<&AnimatorCommon::ForceStateNormalizedTime>("ForceStateNormalizedTime")
        .Method<&AnimatorCommon::Play>("Play");

    // ---- debug switches and texture scrolling ----
    lua.Bind<GMTool>("GMTool")
        .Base<engine::Component>()
        .StaticProperty<&GMTool::RandomNum>("RandomNum")
        .StaticProperty<&GMTool::IsActiveOutTime>("IsActiveOutTime")
        .StaticProperty<&GMTool::LuckyDrawGM>("LuckyDrawGM")
        .StaticProperty<&GMTool::IsDebug>("IsDebug")
        .StaticProperty<&GMTool::IsForceToEndPoint>("IsForceToEndPoint")
        .StaticProperty<&GMTool::IsSignNext>("IsSignNext")
        .StaticProperty<&GMTool::IsDailyTask>("IsDailyTask")
        .StaticProperty<&GMTool::IsEvaluation1>("IsEvaluation1")
        .StaticProperty<&GMTool::IsEvaluation2>("IsEvaluation2")
        .StaticProperty<&GMTool::IsEvaluation3>("IsEvaluation3")
        .StaticProperty<&GMTool::ElectWait>("ElectWait")
        .Static<[](engine::Color c) { return engine::ScriptOwned<engine::Texture2D>(GMTool::GetTexture(c)); }>("GetTexture")
        .Property<&GMTool::isGray>("isGray")
        .Property<&GMTool::IsShowGMTool>("IsShowGMTool")
        .Property<&GMTool::SelectNumStr>("SelectNumStr")
        .Property<&GMTool::logStr>("logStr");
    // Start sets v1 to zero, so an offset written before then is lost. Written later, it becomes
    // the point from which Update goes on adding.
    lua.Bind<test_uv>("test_uv")
        .Base<engine::Component>()
        .Property<&test_uv::x1speed>("x1speed")
        .Property<&test_uv::y1speed>("y1speed")
        .Property<&test_uv::v1>("v1");
}
