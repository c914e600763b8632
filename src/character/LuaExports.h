#pragma once
namespace luabind {
class State;
}

// Script-visible names of the character folder: the skill display descriptions and players, the
// animation wrappers, AnimatorCommon, GMTool, test_uv. Needs the engine types bound first.
void RegisterCharacterLua(luabind::State& lua);
