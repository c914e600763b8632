#pragma once

namespace luabind {
class State;
}

namespace engine {

// The engine's script-visible names, one registration per folder (docs/lua-api.md lists them).
// Each needs luabind::RegisterEngineMath first (vectors, quaternions and colours); the ones after
// the core need the core's (Object, SceneNode, NodeComponent, Transform, Asset), and the UI needs
// the render folder's (cameras, textures).

// Object, SceneNode, NodeComponent, Transform, Time, Input, Screen, Application, Debug, Asset,
// TextAsset, NodeTemplate, BuiltInResources, Rect, Bounds, Ray, Ray2D, DateTime.
void RegisterEngineCoreLua(luabind::State& lua);
// Cameras, textures, shaders, materials, renderers, sorting groups, particle systems.
void RegisterEngineRenderLua(luabind::State& lua);
// The UI toolkit and the event system.
void RegisterEngineUiLua(luabind::State& lua);
// Key frames, curves, clips, the named-clip animation player and the animator.
void RegisterEngineAnimLua(luabind::State& lua);
// Character controllers, colliders (3D and 2D) and the physics queries.
void RegisterEnginePhysicsLua(luabind::State& lua);
// Audio clips and sources.
void RegisterEngineAudioLua(luabind::State& lua);
// Asynchronous scene loading.
void RegisterEngineScenesLua(luabind::State& lua);
// Web requests.
void RegisterEngineWebLua(luabind::State& lua);

// All of the above, in that order.
void RegisterEngineLua(luabind::State& lua);

} // namespace engine
