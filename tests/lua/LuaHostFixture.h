/*
 * Each test gets its own Lua host, built by SetUp in a fixed order: reset the runtime, redirect
 * the application's static paths and platform to a scratch folder, write the configuration and the
 * entry module, then install the host. TearDown undoes this so that later tests in the same
 * process see the old settings. Test bodies put modules on disk with Write, run script text
 * through Run or Eval, and move time forward by hand with Frame, so nothing depends on the real
 * clock.
 */
#pragma once
// A fully set-up Lua host on a scratch data folder: the common entry file defines the globals
// the host reads (event manager, event numbers, scene kinds, panel ids).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "AssetUpdate/BundleCommon.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "lua/LuaExports.h"
#include "lua/LuaManager.h"

class LuaHost : public ::testing::Test {
protected:
    static constexpr const char* kEntry = R"(
LuaEventType = { GAME_UPDATE_PROGRESS = 7, APPLICATION_EXIT = 9 }
LuaEventMgr = { events = {}, exits = 0 }
function LuaEventMgr.TriggerEvent(id, ...)
  LuaEventMgr.events[#LuaEventMgr.events + 1] = { id, ... }
end
function LuaEventMgr.TriggerEventToLastOneTarget(id)
  assert(id == LuaEventType.APPLICATION_EXIT)
  LuaEventMgr.exits = LuaEventMgr.exits + 1
end
ScenesType = { LoginScenes = 1, TownScenes = 2, GameScenes = 3 }
MainUIType = { LOGIN_UI = 101 }
)";

    void SetUp() override {
        engine::Runtime::Reset();
        engine::Log::SetHistoryCapacity(200);
        engine::Log::ClearHistory();
        root = std::filesystem::temp_directory_path() /
               ("luahost_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id and test name may have left behind.
        std::filesystem::remove_all(root);
        // These are static and outlive the fixture, so they are saved before being overwritten
        // below.
        savedData = engine::Application::dataPath;
        savedBuiltIn = engine::Application::builtInPath;
        savedPlatform = engine::Application::platform;
        // An editor build reading loose sources; configuration below "Res".
        engine::Application::dataPath = root.string();
        engine::Application::builtInPath = (root / "BuiltIn").string();
        engine::Application::platform = engine::RuntimePlatform::WindowsEditor;
        engine::Files::CreateDirectories((root / "BuiltIn/GameResData").string());
        engine::Files::WriteText((root / "BuiltIn/AppID.txt").string(), "1");
        engine::Files::WriteText((root / "BuiltIn/GameResData/GameResDataBase_AppID1.json").string(),
                                 R"({"AppGameID": 1, "AssetResParentPath": "Res", "ActiveEditorBundleLoad": false})");
        // Drops configuration read earlier, so the JSON just written is the one that counts.
        Bundle::BundleCommon::ResetForTests();
        Write("Zentrik/GameResources/LuaFile/LuaCommon/LuaCommon", kEntry);
        InstallLuaHost();
    }
    void TearDown() override {
        // The runtime goes down first, while the paths and the folder still exist.
        engine::Runtime::Reset();
        Bundle::BundleCommon::ResetForTests();
        engine::Application::dataPath = savedData;
        engine::Application::builtInPath = savedBuiltIn;
        engine::Application::platform = savedPlatform;
        std::filesystem::remove_all(root);
    }

    // Writes the Lua source of module `name` below the data folder.
    void Write(const std::string& name, const std::string& text) {
        std::string path = (root / (name + ".lua")).string();
        engine::Files::CreateDirectories(engine::Files::Parent(path));
        engine::Files::WriteText(path, text);
    }
    LuaManager& Lua() { return *LuaManager::Instance(); }
    luabind::State& Env() { return Lua().Env(); }
    // Runs `code` and returns its first result as T.
    template <class T>
    T Eval(const std::string& code) {
        auto r = Lua().DoString("return " + code, "test");
        // A call that returns nothing, such as a function without a return statement, ends here
        // instead of reading a missing first element.
        if (r.empty()) throw std::runtime_error("no result");
        return r.front().As<T>();
    }
    void Run(const std::string& code) { Lua().DoString(code, "test"); }
    // The step is in seconds: the default 0.02 is 20 ms to code that counts milliseconds, such as
    // GameTimer.
    void Frame(float dt = 0.02f) { engine::Runtime::Get().Frame(dt); }

    std::filesystem::path root;
    std::string savedData, savedBuiltIn;
    engine::RuntimePlatform savedPlatform{};
};
