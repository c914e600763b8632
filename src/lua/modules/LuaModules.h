#pragma once
// The native Lua modules built into the host, in the order the Lua manager registers them.
//
//   "rapidjson"  - JSON encoder/decoder (JsonModule.h)
//   "lpeg"       - parsing expression grammars (lua-lpeg-dev, a static library built against the
//                  C build of Lua 5.3)
//   "protobuf.c" - Protocol Buffers codec core (ProtobufModule.h)
//
// Each opener follows the lua_CFunction convention of require: it returns the module table.
#include <lua.hpp>

extern "C" {
int luaopen_rapidjson(lua_State* L);
int luaopen_lpeg(lua_State* L);
int luaopen_protobuf_c(lua_State* L);
}

namespace luamodules {

struct NativeModule {
    const char* name;
    lua_CFunction open;
};

inline constexpr NativeModule kNativeModules[] = {
    {"rapidjson", luaopen_rapidjson},
    {"lpeg", luaopen_lpeg},
    {"protobuf.c", luaopen_protobuf_c},
};

// Stores every opener in package.preload so that each module opens on its first require.
// Needs the package library to be open in L.
inline void PreloadNativeModules(lua_State* L) {
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
    for (const NativeModule& module : kNativeModules) {
        lua_pushcfunction(L, module.open);
        lua_setfield(L, -2, module.name);
    }
    lua_pop(L, 1);
}

} // namespace luamodules
