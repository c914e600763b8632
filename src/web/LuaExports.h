#pragma once

namespace luabind {
class State;
}

// Script-visible names of the web loaders: WWWDownLoad and ImageDownLoad.
void RegisterWebLua(luabind::State& lua);
