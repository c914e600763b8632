#pragma once
namespace luabind {
class State;
}

// Script-visible names of the UI folder (panels, panel animation). See docs/lua-api.md.
void RegisterUiLua(luabind::State& lua);
