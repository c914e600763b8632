#pragma once

namespace luabind {
class State;
}

// Binds the engine's types and services for scripts (Object, SceneNode, NodeComponent,
// Transform, Time, Application, Debug, Asset, TextAsset, NodeTemplate, BuiltInResources).
// Needs luabind::RegisterEngineMath first (transforms take and give vectors and quaternions).
void RegisterEngineLua(luabind::State& lua);
