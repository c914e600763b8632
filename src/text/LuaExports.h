#pragma once

namespace luabind {
class State;
}

// Registers the global LanguageConvertTools (every public operation, UTF-8 strings at the
// boundary) in the Lua state.
void RegisterTextLuaExports(luabind::State& lua);
