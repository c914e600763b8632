#pragma once

namespace luabind {
class State;
}

// Registers the global CommonTool (and the LoadBundleType enum its LoadResource takes) in the
// Lua state. Needs the engine's names (Vector2/Vector3, DateTime, AudioSource, assets) first.
void RegisterScriptUtilLua(luabind::State& lua);
