/*
 * Gives tests a fixture that rebuilds the engine's global state around a Lua state it owns, with
 * short helpers to run code in it. SetUp clears the runtime, scene loader and UI assets, registers
 * the component types and then binds the engine names, so a script can add components by name.
 * Globals set through Run stay in the state for later Eval calls, while Frames advances the engine
 * between them.
 */
#pragma once
// A Lua state with every engine name bound, over a fresh runtime with an 800 x 600 screen.
#include <gtest/gtest.h>

#include <string>

#include "engine/Application.h"
#include "engine/LuaExports.h"
#include "engine/Runtime.h"
#include "engine/anim/RegisterComponents.h"
#include "engine/audio/RegisterComponents.h"
#include "engine/physics/RegisterComponents.h"
#include "engine/render/RegisterComponents.h"
#include "engine/scenes/SceneLoader.h"
#include "engine/ui/RegisterComponents.h"
#include "engine/ui/UIAssets.h"
#include "luabind/EngineMath.h"
#include "luabind/Luabind.h"

namespace enginelua {

class EngineLua : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Runtime::Reset();
        engine::SceneLoader::Reset();
        engine::ui::UIAssets::Clear();
        engine::ui::RegisterComponents();
        engine::render::RegisterComponents();
        engine::anim::RegisterComponents();
        engine::physics::RegisterComponents();
        engine::audio::RegisterComponents();
        engine::Runtime::Get().screen.width = 800;
        engine::Runtime::Get().screen.height = 600;
        luabind::RegisterEngineMath(lua);
        engine::RegisterEngineLua(lua);
    }
    void TearDown() override {
        // The state is closed before the resets, so script values are let go while the runtime
        // still stands.
        lua.Close();
        engine::SceneLoader::Reset();
        engine::Runtime::Reset();
    }

    template <class T>
    T Eval(const std::string& code) {
        auto r = lua.DoString(code, "=test");
        // A chunk that returns nothing gives T(), such as 0 or false, so a forgotten return can
        // pass for a real result of that value.
        if (r.empty()) return T();
        return r[0].As<T>();
    }
    void Run(const std::string& code) { lua.DoString(code, "=test"); }
    // The message of the Lua error `code` raises (empty when it raises none).
    std::string ErrorOf(const std::string& code) {
        try {
            lua.DoString(code, "=test");
        } catch (const luabind::LuaError& e) {
            return e.what();
        }
        return "";
    }
    static void Frames(int n, float dt = 1.f / 60.f) { engine::Runtime::Get().RunFrames(n, dt); }

    luabind::State lua;
};

} // namespace enginelua
