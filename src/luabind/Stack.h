#pragma once
// Conversions between C++ values and the Lua stack: Stack<T>::Push / Get / Is.
//
//   bool, integers, floats, enums   booleans and numbers (integers stay integers; a float with a
//                                   fraction passed for an integer is truncated; out of range is an error)
//   std::string, string_view, const char*   strings (numbers convert, as in Lua)
//   std::optional<T>                nil or T
//   std::vector<T>, std::map, std::unordered_map   tables (copied)
//   std::tuple<...>                 several results
//   LuaRef, LuaTable, LuaFunction, Any   references to Lua values
//   engine::Ref<T>, T* (T an engine::Object)   weak handles; a destroyed object is pushed as nil
//   std::shared_ptr<T>              plain host objects by shared ownership
//   T* (plain classes)              not owned: for objects that outlive the state (an object of
//                                   an enable_shared_from_this class owned by a shared_ptr is shared)
//   T (bound classes)               a copy held inside the Lua value (vectors, colours...)
//   engine::Delegate<Sig>, std::function<Sig>   Lua functions (luabind/Callback.h)
// Results by reference: T& is the object itself (not owned: services, `static T& Instance()`),
// const T& of a copyable class a copy (value types), an engine object always its handle.
// A host object keeps one Lua value while the value lives (rawequal works on handles).
// Pointer and reference parameters point into the Lua value: valid for the length of the call.
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "luabind/Core.h"
#include "luabind/Ref.h"

namespace luabind {

template <class T, class = void>
struct Stack;

namespace detail {

// Throws ArgError("<expected> expected, got <actual>").
[[noreturn]] void TypeMismatch(lua_State* L, int idx, const char* expected);
lua_Integer ToIntegerSlow(lua_State* L, int idx);
std::shared_ptr<void> OwnerOf(lua_State* L, int idx, const TypeInfo& want, void** ptr);

template <class T>
inline const void* CompleteAddress(const T* p) {
    if constexpr (std::is_polymorphic_v<T>) return dynamic_cast<const void*>(p);
    else return p;
}

template <class T>
void PushHost(lua_State* L, T* p, const std::shared_ptr<void>* owner) {
    const std::type_info* dynamic = nullptr;
    void* complete = nullptr;
    if constexpr (std::is_polymorphic_v<T>) {
        if (typeid(*p) != typeid(T)) {
            dynamic = &typeid(*p);
            complete = const_cast<void*>(dynamic_cast<const void*>(p));
        }
    }
    PushHostObject(L, CompleteAddress(p), TypeOf<T>(), const_cast<std::remove_cv_t<T>*>(p), owner, dynamic, complete);
}

template <class T>
concept UserType = requires { Stack<T>::kUserType; };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

} // namespace detail

// Bound classes by value: a copy lives inside the Lua value.
template <class T, class>
struct Stack {
    static_assert(std::is_class_v<T>, "luabind: no Lua conversion for this type");
    static constexpr bool kUserType = true;
    template <class V>
    static int Push(lua_State* L, V&& v) {
        static_assert(!std::is_base_of_v<engine::Object, T>,
                      "luabind: engine objects travel by pointer or engine::Ref");
        static_assert(alignof(T) <= 8, "luabind: over-aligned value type");
        detail::Header* h = detail::NewUserdata(L, detail::TypeOf<T>(), sizeof(T));
        h->ptr = new (detail::StorageOf(h)) T(std::forward<V>(v));
        return 1;
    }
    static T& Get(lua_State* L, int idx) { return *detail::ToObject<T>(L, idx, false); }
    static bool Is(lua_State* L, int idx) { return detail::IsType<T>(L, idx); }
};

template <>
struct Stack<bool> {
    static int Push(lua_State* L, bool v) { lua_pushboolean(L, v); return 1; }
    static bool Get(lua_State* L, int idx) { return lua_toboolean(L, idx) != 0; }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static int Push(lua_State* L, T v) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(lua_Integer)) {
            if (v > static_cast<T>(std::numeric_limits<lua_Integer>::max())) {
                lua_pushnumber(L, static_cast<lua_Number>(v));
                return 1;
            }
        }
        lua_pushinteger(L, static_cast<lua_Integer>(v));
        return 1;
    }
    static T Get(lua_State* L, int idx) {
        int isnum = 0;
        lua_Integer i = lua_tointegerx(L, idx, &isnum);
        if (!isnum) i = detail::ToIntegerSlow(L, idx);
        if constexpr (sizeof(T) < sizeof(lua_Integer) || std::is_unsigned_v<T>) {
            bool ok;
            if constexpr (std::is_unsigned_v<T>)
                ok = i >= 0 && (sizeof(T) >= sizeof(lua_Integer) ||
                                static_cast<uint64_t>(i) <= static_cast<uint64_t>(std::numeric_limits<T>::max()));
            else
                ok = i >= std::numeric_limits<T>::min() && i <= std::numeric_limits<T>::max();
            if (!ok) throw ArgError(idx, "number out of range");
        }
        return static_cast<T>(i);
    }
    static bool Is(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TNUMBER) return false;
        if (lua_isinteger(L, idx)) return true;
        lua_Number n = lua_tonumber(L, idx);
        return std::floor(n) == n;
    }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static int Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); return 1; }
    static T Get(lua_State* L, int idx) {
        int isnum = 0;
        lua_Number n = lua_tonumberx(L, idx, &isnum);
        if (!isnum) detail::TypeMismatch(L, idx, "number");
        return static_cast<T>(n);
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static int Push(lua_State* L, T v) { return Stack<U>::Push(L, static_cast<U>(v)); }
    static T Get(lua_State* L, int idx) { return static_cast<T>(Stack<U>::Get(L, idx)); }
    static bool Is(lua_State* L, int idx) { return Stack<U>::Is(L, idx); }
};

template <>
struct Stack<std::string> {
    static int Push(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); return 1; }
    static std::string Get(lua_State* L, int idx) {
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        if (!s) detail::TypeMismatch(L, idx, "string");
        return std::string(s, n);
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
};

// Valid while the Lua string stays on the stack (the length of a bound call).
template <>
struct Stack<std::string_view> {
    static int Push(lua_State* L, std::string_view s) { lua_pushlstring(L, s.data(), s.size()); return 1; }
    static std::string_view Get(lua_State* L, int idx) {
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        if (!s) detail::TypeMismatch(L, idx, "string");
        return std::string_view(s, n);
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
};

template <>
struct Stack<const char*> {
    static int Push(lua_State* L, const char* s) {
        if (s) lua_pushstring(L, s);
        else lua_pushnil(L);
        return 1;
    }
    static const char* Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return nullptr;
        const char* s = lua_tostring(L, idx);
        if (!s) detail::TypeMismatch(L, idx, "string");
        return s;
    }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TSTRING; }
};
template <>
struct Stack<char*> : Stack<const char*> {};
template <size_t N>
struct Stack<char[N]> {
    static int Push(lua_State* L, const char* s) { lua_pushstring(L, s); return 1; }
};

template <>
struct Stack<std::nullptr_t> {
    static int Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); return 1; }
    static std::nullptr_t Get(lua_State*, int) { return nullptr; }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx); }
};

// Pointers to bound classes: engine objects as weak handles, other classes not owned.
template <class T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
    static int Push(lua_State* L, T* p) {
        if (!p) {
            lua_pushnil(L);
        } else if constexpr (std::is_base_of_v<engine::Object, T>) {
            detail::PushEngineObject(L, const_cast<std::remove_cv_t<T>*>(p), detail::TypeOf<T>(),
                                     const_cast<std::remove_cv_t<T>*>(p));
        } else {
            // An object owned by shared_ptr (enable_shared_from_this) is shared with Lua.
            if constexpr (requires { p->weak_from_this(); }) {
                if (auto sp = p->weak_from_this().lock()) {
                    std::shared_ptr<void> owner = std::const_pointer_cast<void>(std::static_pointer_cast<const void>(sp));
                    detail::PushHost(L, p, &owner);
                    return 1;
                }
            }
            detail::PushHost(L, p, nullptr);
        }
        return 1;
    }
    // nullptr for nil and for a destroyed engine object. Valid during the call only.
    static T* Get(lua_State* L, int idx) { return detail::ToObject<std::remove_cv_t<T>>(L, idx, true); }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || detail::IsType<std::remove_cv_t<T>>(L, idx); }
};

template <class T>
struct Stack<engine::Ref<T>> {
    static int Push(lua_State* L, const engine::Ref<T>& r) { return Stack<T*>::Push(L, r.get()); }
    static engine::Ref<T> Get(lua_State* L, int idx) {
        T* p = detail::ToObject<std::remove_cv_t<T>>(L, idx, true);
        return p ? engine::Ref<T>(p) : engine::Ref<T>();
    }
    static bool Is(lua_State* L, int idx) { return Stack<T*>::Is(L, idx); }
};

template <class T>
struct Stack<std::shared_ptr<T>> {
    static int Push(lua_State* L, const std::shared_ptr<T>& p) {
        if (!p) {
            lua_pushnil(L);
        } else if constexpr (std::is_base_of_v<engine::Object, T>) {
            Stack<T*>::Push(L, p.get());
        } else {
            std::shared_ptr<void> owner = std::const_pointer_cast<void>(std::static_pointer_cast<const void>(p));
            detail::PushHost(L, p.get(), &owner);
        }
        return 1;
    }
    static std::shared_ptr<T> Get(lua_State* L, int idx) {
        void* ptr = nullptr;
        std::shared_ptr<void> owner = detail::OwnerOf(L, idx, detail::TypeOf<std::remove_cv_t<T>>(), &ptr);
        if (!owner) return nullptr;
        return std::shared_ptr<T>(owner, static_cast<T*>(ptr));
    }
    static bool Is(lua_State* L, int idx) { return Stack<T*>::Is(L, idx); }
};

template <class T>
struct Stack<std::optional<T>> {
    static int Push(lua_State* L, const std::optional<T>& v) {
        if (v) return Stack<T>::Push(L, *v);
        lua_pushnil(L);
        return 1;
    }
    static std::optional<T> Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return std::nullopt;
        return std::optional<T>(Stack<T>::Get(L, idx));
    }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Stack<T>::Is(L, idx); }
};

namespace detail {
// Converts the value at the top of the stack as element `what` of argument `idx`, then pops it.
template <class T>
auto GetElement(lua_State* L, int idx, const char* what, lua_Integer i) -> std::decay_t<decltype(Stack<T>::Get(L, -1))> {
    try {
        std::decay_t<decltype(Stack<T>::Get(L, -1))> v = Stack<T>::Get(L, lua_gettop(L));
        lua_pop(L, 1);
        return v;
    } catch (const DestroyedError&) {
        throw;
    } catch (const ArgError& e) {
        throw ArgError(idx, std::string(what) + " " + std::to_string(i) + ": " + e.what());
    }
}
} // namespace detail

// Arrays and lists: 1-based Lua sequences, copied both ways.
template <class T, class A>
struct Stack<std::vector<T, A>> {
    static int Push(lua_State* L, const std::vector<T, A>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        lua_Integer i = 1;
        for (const auto& e : v) {
            Stack<T>::Push(L, e);
            lua_rawseti(L, -2, i++);
        }
        return 1;
    }
    static std::vector<T, A> Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TTABLE) detail::TypeMismatch(L, idx, "table");
        idx = lua_absindex(L, idx);
        std::vector<T, A> out;
        lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
        out.reserve(static_cast<size_t>(n));
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, idx, i);
            out.push_back(detail::GetElement<T>(L, idx, "element", i));
        }
        return out;
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
};

namespace detail {
template <class M>
struct MapStack {
    using K = typename M::key_type;
    using V = typename M::mapped_type;
    static int Push(lua_State* L, const M& m) {
        lua_createtable(L, 0, static_cast<int>(m.size()));
        for (const auto& [k, v] : m) {
            Stack<K>::Push(L, k);
            Stack<V>::Push(L, v);
            lua_rawset(L, -3);
        }
        return 1;
    }
    static M Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TTABLE) TypeMismatch(L, idx, "table");
        idx = lua_absindex(L, idx);
        M out;
        lua_pushnil(L);
        while (lua_next(L, idx)) {
            lua_pushvalue(L, -2);  // convert a copy: lua_tolstring on the key itself would break lua_next
            auto key = GetElement<K>(L, idx, "key", 0);
            auto value = GetElement<V>(L, idx, "value", 0);
            out.emplace(std::move(key), std::move(value));
        }
        return out;
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
};
} // namespace detail

template <class K, class V, class C, class A>
struct Stack<std::map<K, V, C, A>> : detail::MapStack<std::map<K, V, C, A>> {};
template <class K, class V, class H, class E, class A>
struct Stack<std::unordered_map<K, V, H, E, A>> : detail::MapStack<std::unordered_map<K, V, H, E, A>> {};

// Several results.
template <class... T>
struct Stack<std::tuple<T...>> {
    static int Push(lua_State* L, const std::tuple<T...>& t) {
        return std::apply([L](const auto&... v) { return (0 + ... + Stack<std::decay_t<decltype(v)>>::Push(L, v)); }, t);
    }
};

template <>
struct Stack<LuaRef> {
    static int Push(lua_State* L, const LuaRef& r) { r.Push(L); return 1; }
    static LuaRef Get(lua_State* L, int idx) { return LuaRef::FromStack(L, idx); }
    static bool Is(lua_State*, int) { return true; }
};
template <>
struct Stack<LuaTable> {
    static int Push(lua_State* L, const LuaTable& r) { r.Push(L); return 1; }
    static LuaTable Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return LuaTable();
        if (lua_type(L, idx) != LUA_TTABLE) detail::TypeMismatch(L, idx, "table");
        return LuaTable::FromStack(L, idx);
    }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TTABLE; }
};
template <>
struct Stack<LuaFunction> {
    static int Push(lua_State* L, const LuaFunction& r) { r.Push(L); return 1; }
    static LuaFunction Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return LuaFunction();
        if (lua_type(L, idx) != LUA_TFUNCTION) detail::TypeMismatch(L, idx, "function");
        return LuaFunction::FromStack(L, idx);
    }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TFUNCTION; }
};
template <>
struct Stack<Any> {
    static int Push(lua_State* L, const Any& v) { v.Push(L); return 1; }
    static Any Get(lua_State* L, int idx) { return Any::FromStack(L, idx); }
    static bool Is(lua_State*, int) { return true; }
};

// Pushes `v`, passing T as declared by a function's result: references to engine objects become
// handles; const references to copyable bound classes become copies (value types); other
// references (T& of services: `static GameTimer& Instance()`) the object itself, not owned.
template <class R, class V>
inline int PushResult(lua_State* L, V&& v) {
    if constexpr (std::is_reference_v<R>) {
        using T = std::remove_cvref_t<R>;
        if constexpr (detail::UserType<T>) {
            constexpr bool kConst = std::is_const_v<std::remove_reference_t<R>>;
            if constexpr (std::is_base_of_v<engine::Object, T> || !kConst || !std::is_copy_constructible_v<T>)
                return Stack<T*>::Push(L, const_cast<T*>(&v));
            else
                return Stack<T>::Push(L, v);
        } else {
            return Stack<T>::Push(L, v);
        }
    } else {
        return Stack<std::remove_cvref_t<R>>::Push(L, std::forward<V>(v));
    }
}

template <class T>
inline int Push(lua_State* L, T&& v) {
    return Stack<std::remove_cvref_t<T>>::Push(L, std::forward<T>(v));
}

namespace detail {
// Restores the stack height when it leaves scope.
struct StackGuard {
    lua_State* L;
    int top;
    explicit StackGuard(lua_State* l) : L(l), top(lua_gettop(l)) {}
    StackGuard(lua_State* l, int t) : L(l), top(t) {}
    ~StackGuard() { lua_settop(L, top); }
};

// Calls the function at stack[base+1] (message handler at stack[base]) with the `nargs` values
// above it, keeping every result; throws LuaError (message, traceback) on a Lua error.
void ProtectedCall(lua_State* L, int base, int nargs);
int PushMessageHandler(lua_State* L);
// The message handler of host calls: records the traceback, keeps the error value.
int MessageHandler(lua_State* L);
// Throws the LuaError for the error value at the top of the stack (after a failed lua_pcall).
[[noreturn]] void ThrowCallError(lua_State* L);

[[noreturn]] void ThrowResultMismatch(lua_State* L, int idx, const char* expected);

template <class T>
T ResultAsSlow(lua_State* L, int idx) {
    try {
        return Stack<T>::Get(L, idx);
    } catch (const ArgError& e) {
        throw LuaError(std::string("result: ") + e.what());
    }
}

// The value at `idx` as T, for results of host calls (LuaError when it does not convert).
template <class T>
inline T ResultAs(lua_State* L, int idx) {
    if constexpr (std::is_floating_point_v<T>) {
        int isnum = 0;
        lua_Number n = lua_tonumberx(L, idx, &isnum);
        if (!isnum) ThrowResultMismatch(L, idx, "number");
        return static_cast<T>(n);
    } else if constexpr (std::is_same_v<T, bool>) {
        return lua_toboolean(L, idx) != 0;
    } else if constexpr (std::is_integral_v<T>) {
        int isnum = 0;
        lua_Integer i = lua_tointegerx(L, idx, &isnum);
        if (isnum && i >= static_cast<lua_Integer>(std::numeric_limits<T>::min()) &&
            (sizeof(T) >= sizeof(lua_Integer) || i <= static_cast<lua_Integer>(std::numeric_limits<T>::max())))
            return static_cast<T>(i);
        return ResultAsSlow<T>(L, idx);
    } else {
        return ResultAsSlow<T>(L, idx);
    }
}
} // namespace detail

// ---- LuaRef / LuaTable / LuaFunction templates -------------------------------------------

namespace detail {
// Types for which nil converts to a default value.
template <class T>
constexpr bool kNilIsDefault = std::is_pointer_v<T> || std::is_same_v<T, bool> || IsOptional<T>::value ||
                               std::is_base_of_v<LuaRef, T> || std::is_same_v<T, Any> ||
                               requires { typename T::element_type; } || requires { T().IsNone(); } ||
                               requires { typename T::result_type; } || requires { typename T::Signature; };
} // namespace detail

template <class T>
T LuaRef::As() const {
    if (!slot_) {
        if constexpr (detail::kNilIsDefault<T>) return T();
        else throw LuaError("nil where a value is expected");
    }
    lua_State* L = MainThread();
    detail::StackGuard guard(L);
    Push(L);
    return detail::ResultAs<T>(L, lua_gettop(L));
}

template <class T>
bool LuaRef::Is() const {
    if (!slot_) return detail::kNilIsDefault<T> && !std::is_same_v<T, bool>;
    lua_State* L = MainThread();
    detail::StackGuard guard(L);
    Push(L);
    return Stack<T>::Is(L, lua_gettop(L));
}

template <class T, class K>
T LuaTable::Get(const K& key) const {
    lua_State* L = MainThread();
    detail::StackGuard guard(L);
    Push(L);
    luabind::Push(L, key);
    lua_gettable(L, -2);
    if constexpr (detail::IsOptional<T>::value) {
        using V = typename T::value_type;
        if (lua_isnil(L, -1) || !Stack<V>::Is(L, -1)) return std::nullopt;
        return T(Stack<V>::Get(L, -1));
    } else {
        return detail::ResultAs<T>(L, -1);
    }
}

template <class K, class V>
void LuaTable::Set(const K& key, const V& value) const {
    lua_State* L = MainThread();
    detail::StackGuard guard(L);
    Push(L);
    luabind::Push(L, key);
    luabind::Push(L, value);
    lua_settable(L, -3);
}

template <class R, class... A>
[[gnu::always_inline]] inline R LuaFunction::Call(const A&... args) const {
    lua_State* L = MainThread();
    int top = lua_gettop(L);
    detail::StackGuard guard(L, top);
    int handler = 0;
    if (slot_->link->callTracebacks) {
        lua_pushcfunction(L, &detail::MessageHandler);
        handler = top + 1;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
    (luabind::Push(L, args), ...);
    constexpr bool kAll = std::is_same_v<R, std::vector<LuaRef>> || requires { std::tuple_size<R>::value; };
    constexpr int kResults = std::is_void_v<R> ? 0 : kAll ? LUA_MULTRET : 1;
    if (lua_pcall(L, static_cast<int>(sizeof...(A)), kResults, handler) != LUA_OK) detail::ThrowCallError(L);
    int first = top + 1 + (handler != 0);
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (std::is_same_v<R, std::vector<LuaRef>>) {
        std::vector<LuaRef> out;
        for (int i = first; i <= lua_gettop(L); ++i) out.push_back(LuaRef::FromStack(L, i));
        return out;
    } else if constexpr (kAll) {
        return [&]<size_t... I>(std::index_sequence<I...>) {
            return R{detail::ResultAs<std::tuple_element_t<I, R>>(L, first + static_cast<int>(I))...};
        }(std::make_index_sequence<std::tuple_size_v<R>>());
    } else {
        return detail::ResultAs<R>(L, first);
    }
}

template <class T>
struct Any::HostValue : Any::Pusher {
    T value;
    explicit HostValue(T v) : value(std::move(v)) {}
    void Push(lua_State* L) const override { luabind::Push(L, value); }
};

template <class T>
Any Any::Host(T value) {
    Any a;
    a.v_ = std::shared_ptr<const Pusher>(std::make_shared<HostValue<T>>(std::move(value)));
    return a;
}

template <class T>
T Any::As() const {
    if constexpr (std::is_same_v<T, bool>) return AsBool();
    else if constexpr (std::is_arithmetic_v<T> && !std::is_floating_point_v<T>) {
        if (IsNumber()) return static_cast<T>(AsInteger());
        if (IsRef()) return AsRef().As<T>();
        throw LuaError("value is not a number");
    } else if constexpr (std::is_floating_point_v<T>) {
        if (IsNumber()) return static_cast<T>(AsNumber());
        if (IsRef()) return AsRef().As<T>();
        throw LuaError("value is not a number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (IsString()) return AsString();
        if (IsRef()) return AsRef().As<T>();
        throw LuaError("value is not a string");
    } else {
        if (IsRef()) return AsRef().As<T>();
        throw LuaError("value has no Lua state to convert through");
    }
}

} // namespace luabind
