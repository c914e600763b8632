#pragma once

namespace luabind {
class State;
}

// Binds the script-visible classes of the core folder (called by RegisterAllLua).
void RegisterCoreLua(luabind::State& lua);
