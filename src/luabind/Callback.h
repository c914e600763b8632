#pragma once
// Lua functions as host callbacks: engine::Delegate<Sig> and std::function<Sig> parameters take
// a Lua function (or nil). The wrapper holds a LuaFunction; calling it calls the script function
// on the state's main thread (a Lua error comes back as LuaError). Two delegates made from the
// same Lua function are equal. A host callback pushed to Lua becomes a callable function.
#include <functional>
#include <string>

#include "engine/Delegate.h"
#include "luabind/Function.h"

namespace luabind {
namespace detail {

template <class R, class... A>
auto WrapLuaFunction(LuaFunction fn) {
    return [fn = std::move(fn)](A... args) -> R { return fn.template Call<R>(args...); };
}

// Userdata holding a host callable for a Lua closure (upvalue 1).
int PushCallableHolder(lua_State* L, void* (*make)(void*, const void*), void (*destroy)(void*), size_t size,
                       const void* source);
void* CallableStorage(void* holder);

template <class Fn, class R, class... A>
struct CallableTrampoline {
    static int Body([[maybe_unused]] lua_State* L) {
        auto* fn = static_cast<Fn*>(CallableStorage(lua_touserdata(L, lua_upvalueindex(1))));
        if (!fn || !*fn) throw LuaError("attempt to call an empty host callback");
        constexpr auto idx = StackIndices<A...>();
        return [&]<size_t... I>(std::index_sequence<I...>) {
            std::tuple<typename Arg<A>::Holder...> h{Arg<A>::Get(L, idx[I])...};
            if constexpr (std::is_void_v<R>) {
                (*fn)(Arg<A>::Unwrap(std::get<I>(h))...);
                return 0;
            } else {
                return PushResult<R>(L, (*fn)(Arg<A>::Unwrap(std::get<I>(h))...));
            }
        }(std::index_sequence_for<A...>());
    }
    static void Push(lua_State* L, const Fn& f) {
        PushCallableHolder(
            L, [](void* mem, const void* src) -> void* { return new (mem) Fn(*static_cast<const Fn*>(src)); },
            [](void* p) { static_cast<Fn*>(p)->~Fn(); }, sizeof(Fn), &f);
        lua_pushcclosure(L, &Guarded<&Body>, 1);
    }
};

} // namespace detail

template <class R, class... A>
struct Stack<engine::Delegate<R(A...)>> {
    using D = engine::Delegate<R(A...)>;
    static int Push(lua_State* L, const D& d) {
        if (!d) {
            lua_pushnil(L);
            return 1;
        }
        detail::CallableTrampoline<D, R, A...>::Push(L, d);
        return 1;
    }
    static D Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return D();
        if (lua_type(L, idx) != LUA_TFUNCTION) detail::TypeMismatch(L, idx, "function");
        LuaFunction fn = LuaFunction::FromStack(L, idx);
        const void* owner = fn.Link();
        const void* target = fn.Identity();
        return D::WithIdentity(detail::WrapLuaFunction<R, A...>(std::move(fn)), owner, target);
    }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TFUNCTION; }
};

template <class R, class... A>
struct Stack<std::function<R(A...)>> {
    using F = std::function<R(A...)>;
    static int Push(lua_State* L, const F& f) {
        if (!f) {
            lua_pushnil(L);
            return 1;
        }
        detail::CallableTrampoline<F, R, A...>::Push(L, f);
        return 1;
    }
    static F Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return F();
        if (lua_type(L, idx) != LUA_TFUNCTION) detail::TypeMismatch(L, idx, "function");
        return F(detail::WrapLuaFunction<R, A...>(LuaFunction::FromStack(L, idx)));
    }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TFUNCTION; }
};

} // namespace luabind
