#include "localdata/LuaExports.h"

#include "localdata/ApplicationLog.h"
#include "localdata/GameDataSet.h"
#include "luabind/Luabind.h"

namespace {
using Zentrik::Game::ApplicationLog;
using Zentrik::Game::GameDataSet;

// The log file's bytes travel to scripts as a Lua string.
std::string LogBytes(ApplicationLog& log) {
    auto b = log.GetLogBytes();
    return std::string(b.begin(), b.end());
}
} // namespace

void RegisterLocalDataLua(luabind::State& lua) {
    lua.Bind<GameDataSet>("GameDataSet")
        .Static<&GameDataSet::SaveString>("SaveString")
        .Static<&GameDataSet::SaveFloat>("SaveFloat")
        .Static<&GameDataSet::SaveInt>("SaveInt")
        .Static<&GameDataSet::GetString>("GetString")
        .Static<&GameDataSet::GetFloat>("GetFloat")
        .Static<&GameDataSet::GetInt>("GetInt")
        .Static<&GameDataSet::HasKey>("HasKey")
        .Static<&GameDataSet::Save>("Save")
        .Static<&GameDataSet::CleanUpGameData>("CleanUpGameData");

    lua.Bind<ApplicationLog>("ApplicationLog")
        .Base<engine::Component>()
        .StaticProperty<&ApplicationLog::Instance>("Instance")
        .Static<&ApplicationLog::LogFilePath>("LogFilePath")
        .Method<&LogBytes>("GetLogBytes")
        .Method<&ApplicationLog::CleanUpData>("CleanUpData");
}
