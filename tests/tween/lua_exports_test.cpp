/*
 * Drives the tween components from Lua scripts and checks their effects from Lua as well, with C++
 * advancing the engine frames in between. Script globals such as `node` and `values` live in one
 * Lua state per test, so a later chunk can inspect what an earlier one started. Setup has to
 * register the component types and bindings before the first script runs. A failed Lua assert is
 * meant to surface through DoString.
 */
#include <gtest/gtest.h>

#include "bundles/AssetBundleLoad.h"
#include "engine/LuaExports.h"
#include "engine/Runtime.h"
#include "engine/physics/RegisterComponents.h"
#include "luabind/EngineMath.h"
#include "luabind/Luabind.h"
#include "tween/BaseTween.h"
#include "tween/LuaExports.h"
#include "tween/TweenComponents.h"

namespace {

class TweenLuaTest : public ::testing::Test {
protected:
    // The runtime, curve cache and bundle loader are reached through static calls and outlive a
    // test, so they are reset before anything is registered. The Lua state is a fresh member for
    // each test and needs its bindings again.
    void SetUp() override {
        engine::Runtime::Reset();
        BaseTween::ClearCurveCache();
        Bundle::AssetBundleLoad::ResetForTests();
        engine::physics::RegisterComponents();
        RegisterTweenComponents();
        luabind::RegisterEngineMath(lua);
        engine::RegisterEngineLua(lua);
        RegisterTweenLua(lua);
    }
    // The fixture's members are destroyed after TearDown, so `lua` still exists while the runtime
    // that may hold script callbacks is reset.
    void TearDown() override { engine::Runtime::Reset(); }
    void Frames(int n) {
        // A quarter second per frame makes a one-second tween last four frames.
        for (int i = 0; i < n; ++i) engine::Runtime::Get().Frame(0.25f);
    }
    luabind::State lua;
};

} // namespace

TEST_F(TweenLuaTest, ScriptsStartStopAndFollowTweens) {
    lua.DoString(R"(
        assert(TweenType.Line == 0 and TweenType.EasyIn == 1 and TweenType.ScaleBack == 5)
        assert(TweenLoopType.Once == 0 and TweenLoopType.Loop == 1 and TweenLoopType.PingPong == 2)
        node = SceneNode.New("panel")
        assert(not BaseTween.IsPlaying(node))
        done = {}
        values = {}
        local a = TweenAlpha.Begin(node, 0, 1, 1, TweenType.Line, function() done[#done + 1] = "alpha" end)
        assert(a.FromAlphaValue == 0 and a.ToAlphaValue == 1)
        assert(node:GetComponent("CanvasGroup").alpha == 0)
        assert(BaseTween.IsPlaying(node))
        -- The string overloads name any curve; the TweenType ones a member.
        TweenFloat.Begin(node, 0, 8, 1, "Line", TweenLoopType.PingPong, function(v) values[#values + 1] = v end, nil)
        local s = TweenScale.Begin(node, Vector3(1, 1, 1), Vector3(3, 3, 3), 1, "Line")
        assert(s.ToScale == Vector3(3, 3, 3) and node.transform.localScale == Vector3(1, 1, 1))
        TweenPosition.Begin(node, Vector3(0, 0, 0), Vector3(4, 0, 0), 1, "Line", TweenLoopType.Once, nil)
        TweenRotation.Begin(node, Vector3(0, 0, 0), Vector3(0, 90, 0), 1, TweenType.Line)
        mover = SceneNode.New("mover")
        TweenPosition.Begin(mover, Vector3(8, 0, 0), 1, nil, true)
    )");
    // Half a second in, linear tweens are halfway: scale 1 to 3 gives 2, rotation 0 to 90 gives 45
    // and the float 0 to 8 gives 4.
    Frames(2);
    lua.DoString(R"(
        assert(math.abs(node:GetComponent("CanvasGroup").alpha - 0.5) < 1e-4)
        assert(math.abs(node.transform.localScale.x - 2) < 1e-4)
        assert(math.abs(node.transform.localPosition.x - 2) < 1e-4)
        assert(math.abs(node.transform.localEulerAngles.y - 45) < 1e-2)
        assert(#values == 2 and math.abs(values[2] - 4) < 1e-4)
        assert(#done == 0)
        TweenScale.Stop(node)
        TweenRotation.Stop(node)
        TweenPosition.Stop(mover)
    )");
    // Eight frames have now run. The ping-pong float peaks at 8 in the fourth and is back at 0 in
    // the eighth, while the alpha tween finished in the fourth.
    Frames(6);
    lua.DoString(R"(
        assert(#done == 1 and done[1] == "alpha", #done)
        assert(math.abs(node.transform.localScale.x - 2) < 1e-4)   -- stopped where it was
        assert(math.abs(values[4] - 8) < 1e-4 and math.abs(values[8] - 0) < 1e-4)
        -- IsPlaying asks the first tween on the node: the finished alpha, not the running float.
        assert(not BaseTween.IsPlaying(node))
        assert(node:GetComponent("TweenFloat").isActiveAndEnabled)
        TweenFloat.Stop(node)
        assert(not node:GetComponent("TweenFloat").enabled)
        -- A bad argument is a Lua error, not a crash.
        local ok, err = pcall(TweenAlpha.Begin, nil, 1, 1)
        assert(not ok and tostring(err):find("needs a node"), err)
    )");
}

TEST_F(TweenLuaTest, CharacterHelpersFromScripts) {
    // The step count comes from this value: 1 s / 0.02 s = 50 steps, each moving 0.02 at speed 1.
    engine::Runtime::Get().time.fixedDeltaTime = 0.02f;
    lua.DoString(R"(
        hero = SceneNode.New("hero")
        cc = hero:AddComponent("CharacterController")
        cc.center = Vector3(0, 1, 0)
        move = CharaterTweenMove.Begin(cc, Vector3(1, 0, 0), 1)
        assert(move.FrameNum == 50 and math.abs(move.FrameMoveSpeed.x - 1) < 1e-4)
        big = SceneNode.New("big")
        local ts = big:AddComponent("TransScale")
        ts.scaleNum = 3
        assert(ts.scaleNum == 3)
    )");
    // One frame starts the component and 50 carry out its steps; the last one finds it idle.
    for (int i = 0; i < 52; ++i) engine::Runtime::Get().Frame(0.02f);
    lua.DoString(R"(
        assert(move.FrameNum == 0)
        assert(math.abs(hero.transform.position.x - 1) < 1e-3, hero.transform.position.x)
    )");
}
