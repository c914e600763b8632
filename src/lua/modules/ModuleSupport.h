#pragma once
// Shared plumbing of the native Lua modules (JSON, Protocol Buffers).
//
// The modules are plain lua_CFunctions over the Lua 5.3 C API and must work whether Lua raises
// errors with longjmp (C build) or with C++ exceptions (C++ build). Two rules keep them sound:
//  * every C++ object with a non-trivial destructor that lives across a Lua API call is owned by
//    a "box" (a Lua userdata whose __gc deletes it), so a Lua error never skips a destructor; the
//    C frames themselves hold only pointers and integers;
//  * every call into a C++ library that may throw runs inside Guard(), which performs no Lua
//    call and turns an exception into a false result and a message.
#include <lua.hpp>

#include <exception>
#include <new>
#include <string>

namespace luamodules {

inline constexpr const char* kBoxMetatable = "lobby.native.box";

struct BoxHeader {
    void* object;
    void (*destroy)(void*) noexcept;
};

inline int CollectBox(lua_State* L) {
    auto* box = static_cast<BoxHeader*>(luaL_checkudata(L, 1, kBoxMetatable));
    if (box->object != nullptr && box->destroy != nullptr) {
        void* object = box->object;
        box->object = nullptr;
        box->destroy(object);
    }
    return 0;
}

// Creates the box metatable once per Lua state.
inline void EnsureBoxMetatable(lua_State* L) {
    if (luaL_newmetatable(L, kBoxMetatable)) {
        lua_pushcfunction(L, CollectBox);
        lua_setfield(L, -2, "__gc");
        lua_pushliteral(L, "native box");
        lua_setfield(L, -2, "__metatable");
    }
    lua_pop(L, 1);
}

template <class T>
T* NewNoThrow() noexcept {
    try {
        return new T();
    } catch (...) {
        return nullptr;
    }
}

// Pushes a new box owning a default-constructed T and returns the T. Raises a Lua memory error
// when T cannot be built (nothing is leaked: the box is already owned by Lua).
template <class T>
T* PushBox(lua_State* L) {
    auto* box = static_cast<BoxHeader*>(lua_newuserdata(L, sizeof(BoxHeader)));
    box->object = nullptr;
    box->destroy = nullptr;
    luaL_setmetatable(L, kBoxMetatable);
    T* object = NewNoThrow<T>();
    if (object == nullptr) {
        luaL_error(L, "not enough memory");
        return nullptr;
    }
    box->object = object;
    box->destroy = [](void* p) noexcept { delete static_cast<T*>(p); };
    return object;
}

template <class T>
T* BoxObject(lua_State* L, int index) {
    auto* box = static_cast<BoxHeader*>(lua_touserdata(L, index));
    return box == nullptr ? nullptr : static_cast<T*>(box->object);
}

// Destroys the boxed object now instead of waiting for the collector.
inline void ReleaseBox(lua_State* L, int index) {
    auto* box = static_cast<BoxHeader*>(lua_touserdata(L, index));
    if (box != nullptr && box->object != nullptr && box->destroy != nullptr) {
        void* object = box->object;
        box->object = nullptr;
        box->destroy(object);
    }
}

// Runs pure C++ work (no Lua calls inside!) and reports whether it completed; on an exception the
// message is stored in *error when one is given.
template <class F>
bool Guard(std::string* error, F&& work) noexcept {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) {
            try {
                *error = e.what();
            } catch (...) {
            }
        }
    } catch (...) {
        if (error != nullptr) {
            try {
                *error = "unknown C++ exception";
            } catch (...) {
            }
        }
    }
    return false;
}

} // namespace luamodules
