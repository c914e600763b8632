#pragma once
#include "luabind/Luabind.h"

namespace luabind {

// Binds the engine's value types as globals: Vector2, Vector3, Vector4, Quaternion, Color.
// Each is a value (copied into the Lua value): constructors Vector3(x, y, z) / Vector3.New(...),
// fields x y z (r g b a for Color) read and written, operators ==, +, -, unary -, * and / by a
// number, Quaternion * Quaternion and Quaternion * Vector3, and tostring "(x, y, z)".
void RegisterEngineMath(State& lua);

} // namespace luabind
