/*
 * Drives the character components from Lua scripts and checks the outcome on both sides of the
 * binding. The fixture registers the component types and then the math, engine and character
 * bindings in a new Lua state. Tests build nodes in C++, let a script find them by name and start
 * playback, run frames in C++, and go back to the same state to check the callbacks. Script
 * globals carry values from one chunk to the next, while locals end with their chunk.
 */
#include <gtest/gtest.h>

#include <memory>

#include "character/CharacterComponents.h"
#include "character/GMTool.h"
#include "character/LuaExports.h"
#include "engine/LuaExports.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/anim/RegisterComponents.h"
#include "luabind/EngineMath.h"
#include "luabind/Luabind.h"

namespace {

class CharacterLuaTest : public ::testing::Test {
protected:
    // Component types are registered as well as the Lua bindings, because the scripts add
    // components by type name. The Lua state belongs to the fixture object, which is new for each
    // test, so script globals can't leak between tests.
    void SetUp() override {
        engine::Runtime::Reset();
        engine::anim::RegisterComponents();
        RegisterCharacterComponents();
        luabind::RegisterEngineMath(lua);
        engine::RegisterEngineLua(lua);
        RegisterCharacterLua(lua);
    }
    void TearDown() override { engine::Runtime::Reset(); }
    static void Frames(int n) { engine::Runtime::Get().RunFrames(n, 0.1f); }
    luabind::State lua;
};

} // namespace

TEST_F(CharacterLuaTest, ScriptsBuildAndPlaySkillDisplays) {
    engine::Node* hero = engine::Node::Create("hero");
    auto* anim = hero->AddComponent<engine::Animation>();
    anim->playAutomatically = false;
    anim->AddClip(std::make_shared<engine::AnimationClip>("Att", 1.0f), "Att");
    // "done" and "action" are globals because the second chunk reads them. "d" is local so that
    // the script's own reference ends with this chunk, which the later collection check needs. The
    // copy goes back to speed 1 without cross fade while its source keeps speed 2.
    lua.DoString(R"(
        assert(SkillDisplayDataType["MainAction_基础动作"] == 0 and SkillDisplayDataType["EffectAction_特效"] == 1)
        assert(PlayerConstData.IdleAnimName == "stand" and PlayerConstData.SkillDisplayDataPath == "GameConfig/SkillDisplayConfig/")
        local a = ActionSkillData.New()
        a.AnimName = "Att"
        a.Speed = 2
        a.IsCrossFade = true
        local d = SkillDisplayConfigData.GetNew(nil)
        d.MainActionSkillData = {a}
        local c = d:Copy()
        assert(#c.MainActionSkillData == 1 and c.MainActionSkillData[1].AnimName == "Att")
        assert(c.MainActionSkillData[1].Speed == 1 and not c.MainActionSkillData[1].IsCrossFade)
        assert(a.Speed == 2)
        c:Save("ignored")
        local play = SceneNode.Find("hero"):AddComponent("SkillConfigDataPlay")
        done = 0
        play:PlaySkillData(d, function() done = done + 1 end)
        action = play:GetSkillPlayComponent(SkillDisplayDataType["MainAction_基础动作"])
        assert(action.CurrentAnimType == "Att" and action.IsPlay)
    )");
    // Speed 2 comes from the description that was played; the copy, with its speed of 1, was never
    // handed to the player.
    EXPECT_FLOAT_EQ(anim->GetState("Att")->speed, 2.0f);
    // 1.2 s is past the 1 s wait for the clip, so the script's finish function has run once.
    Frames(12);
    // Lua frees an object that has a finalizer only in a cycle after the one that ran the
    // finalizer, so the collector is run twice. The description must then still be reachable
    // through the player.
    lua.DoString(R"(
        -- The script dropped its description; the player still holds it.
        collectgarbage()
        collectgarbage()
        assert(action.SkillData ~= nil and action.SkillData.MainActionSkillData[1].AnimName == "Att")
        assert(done == 1, tostring(done))
        play = SceneNode.Find("hero"):GetComponent("SkillConfigDataPlay")
        play:StopPlay()
        assert(not action.IsPlay)
    )");
}

TEST_F(CharacterLuaTest, ScriptsDriveTheAnimationWrappersAndReadTheDebugSwitches) {
    engine::Node* n = engine::Node::Create("legacy");
    auto* anim = n->AddComponent<engine::Animation>();
    anim->playAutomatically = false;
    anim->AddClip(std::make_shared<engine::AnimationClip>("Att", 1.0f), "Att");
    // The second play call passes nil and, unlike a call with a new function, leaves the waiting
    // callback in place; the count of 1 at the end rests on this. The rawequal check requires one
    // component to reach Lua as the same object each time, so scripts can compare components or
    // use them as table keys.
    lua.DoString(R"(
        assert(AnimationType.Att == 6 and AnimationType.Count == 9)
        local node = SceneNode.Find("legacy")
        w = node:AddComponent("AnimationAnim")
        w:InitAnim()
        assert(w._mAnim ~= nil)
        calls = 0
        w:PlayAttAnim(function() calls = calls + 1 end)
        w:PlayAnimation("Att", 1, 1, nil)
        assert(w.CurrentAnimType == "Att")
        local c = AnimatorCommon.GetAnimatorCommon(node)
        assert(rawequal(c, AnimatorCommon.GetAnimatorCommon(node)))
        local ok, err = pcall(function() node:AddComponent("SkeletalAnim"):StopAnim() end)
        assert(not ok and tostring(err):find("not implemented"))
        assert(GMTool.RandomNum == 0 and GMTool.IsActiveOutTime and not GMTool.IsDebug)
        GMTool.IsDebug = true
        GMTool.RandomNum = 4
        local t = GMTool.GetTexture(Color(0, 1, 0, 1))
        assert(t.width == 10)
    )");
    // The script's assignments have to reach the C++ statics themselves, not a copy held by Lua.
    EXPECT_TRUE(GMTool::IsDebug);
    EXPECT_EQ(GMTool::RandomNum, 4);
    // These are statics that outlive the fixture object, so they are set back by hand; the script
    // above starts by asserting these same values.
    GMTool::IsDebug = false;
    GMTool::RandomNum = 0;
    Frames(12);
    lua.DoString("assert(calls == 1, tostring(calls))");
}
