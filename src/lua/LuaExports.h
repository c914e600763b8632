#pragma once

namespace luabind {
class State;
}

// Every script-visible host class, bound into a new Lua environment. The Lua manager calls it
// (through LuaManager::ExportRegistrar) when it creates the environment. Each host folder has
// one registration function of its own in its LuaExports.cpp; RegisterAllLua calls them in
// dependency order (engine types first, since other classes name them as bases).
void RegisterAllLua(luabind::State& lua);

// The Lua host's own classes: LuaManager, LuaCommon, LuaCallBackData, LuaValueInfo,
// LuaDebugTool, LuaComponent, LuaComponentWithUpdate, LuaCoroutineComponent, the wait
// instructions, ConfigManager and the configuration interfaces.
void RegisterLuaLua(luabind::State& lua);

// Makes the Lua manager use RegisterAllLua and registers the node components of the core and
// lua folders with the engine (for templates). Call once at start, before the first read of
// LuaManager::Instance().
void InstallLuaHost();
