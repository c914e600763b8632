#pragma once

namespace luabind {
class State;
}

// Registers the globals AES_CBCEncodeForLua, MD5Utils and Md5Help in the Lua state. Byte buffers
// travel as Lua strings.
void RegisterCryptoLuaExports(luabind::State& lua);
