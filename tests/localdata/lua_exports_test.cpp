/*
 * Runs one script that saves, reads and clears preferences and fetches the log through the Lua
 * bindings, with its files in a per-process temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Application.h"
#include "engine/LuaExports.h"
#include "engine/PreferenceStore.h"
#include "engine/Runtime.h"
#include "localdata/LuaExports.h"
#include "luabind/EngineMath.h"
#include "luabind/Luabind.h"

TEST(LocalDataLua, PreferencesAndLogFromScripts) {
    engine::Runtime::Reset();
    engine::Application::ResetSettings();
    auto dir = std::filesystem::temp_directory_path() / ("localdata_lua_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    engine::Application::persistentDataPath = dir.string();
    engine::PreferenceStore::Unload();
    // The registrations all go into this state before DoString, since the script looks up
    // GameDataSet and ApplicationLog as globals when it runs.
    luabind::State lua;
    luabind::RegisterEngineMath(lua);
    engine::RegisterEngineLua(lua);
    RegisterLocalDataLua(lua);
    // The raw string leaves backslashes to Lua, which reads \239\187\191 as the decimal bytes of
    // the UTF-8 BOM, EF BB BF. 0.5 is exact in binary, so == works on the float.
    lua.DoString(R"(
        GameDataSet.SaveInt("coins", 42)
        GameDataSet.SaveFloat("volume", 0.5)
        GameDataSet.SaveString("name", "Asha")
        GameDataSet.Save()
        assert(GameDataSet.GetInt("coins", 0) == 42)
        assert(math.type(GameDataSet.GetInt("coins", 0)) == "integer")
        assert(GameDataSet.GetFloat("volume", 1) == 0.5)
        assert(GameDataSet.GetString("missing", "dflt") == "dflt")
        local log = ApplicationLog.Instance
        assert(ApplicationLog.LogFilePath():find("/Log/LogFile.txt", 1, true))
        assert(log:GetLogBytes():sub(1, 3) == "\239\187\191")
        GameDataSet.CleanUpGameData()
        assert(not GameDataSet.HasKey("coins"))
    )");
    engine::Runtime::Reset();
    engine::Application::ResetSettings();
    std::filesystem::remove_all(dir);
}
