#pragma once
// For the engine's LuaExports.cpp files only: results that scripts own.
//
// Engine objects reach Lua as weak handles. An asset that a script creates or loads for itself
// (a new texture, a material copy, a text asset read from the built-in resources) has no other
// owner, so a plain handle would read as destroyed the moment the call returns. A function
// returning ScriptOwned<T> hands Lua the usual handle and ties the asset's life to it: the asset
// lives while the script holds the handle (a weak-keyed registry table maps the handle to a
// holder of the shared_ptr), and Object.Destroy still ends it at once.
#include <memory>
#include <type_traits>

#include "engine/Object.h"
#include "luabind/Luabind.h"

namespace engine {

template <class T>
struct ScriptOwned {
    std::shared_ptr<T> object;
    ScriptOwned() = default;
    ScriptOwned(std::shared_ptr<T> p) : object(std::move(p)) {}
};

namespace luaowned {
// Pushes nothing; ties the life of `object` to the handle at `handleIndex`.
void Tie(lua_State* L, int handleIndex, std::shared_ptr<Object> object);
} // namespace luaowned

} // namespace engine

namespace luabind {
template <class T>
struct Stack<engine::ScriptOwned<T>> {
    static_assert(std::is_base_of_v<engine::Object, T>);
    static int Push(lua_State* L, const engine::ScriptOwned<T>& v) {
        Stack<T*>::Push(L, v.object.get());
        if (v.object && !lua_isnil(L, -1)) engine::luaowned::Tie(L, lua_gettop(L), v.object);
        return 1;
    }
};
} // namespace luabind
