#pragma once
// Registration of a host class: Class<T>. See luabind/Luabind.h for an example.
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "luabind/State.h"

namespace luabind {
namespace detail {

// The value type a setter takes.
template <class S>
struct SetterValue;
template <class R, class C, class V>
struct SetterValue<R (C::*)(V)> { using type = V; };
template <class R, class C, class V>
struct SetterValue<R (C::*)(V) noexcept> { using type = V; };
template <class R, class C, class V>
struct SetterValue<R (*)(C&, V)> { using type = V; };
template <class R, class C, class V>
struct SetterValue<R (*)(C*, V)> { using type = V; };
template <class R, class V>
struct SetterValue<R (*)(V)> { using type = V; };
template <class C, class V>
    requires(!std::is_function_v<V>)
struct SetterValue<V C::*> { using type = const V&; };
template <class V>
    requires(!std::is_function_v<V>)
struct SetterValue<V*> { using type = const V&; };

// Calls a getter or setter with the object as reference, or as pointer when it takes one.
template <class F, class T, class... V>
decltype(auto) InvokeOn(F f, T& self, V&&... v) {
    if constexpr (std::is_invocable_v<F, T&, V...>) return std::invoke(f, self, std::forward<V>(v)...);
    else return std::invoke(f, &self, std::forward<V>(v)...);
}

// Getter of an instance property (object at 1, key at 2).
template <class T, auto G>
int PropGetBody(lua_State* L) {
    constexpr auto g = Callable<G>();
    T& self = *ToObject<T>(L, 1, false);
    using R = decltype(InvokeOn(g, self));
    return PushResult<R>(L, InvokeOn(g, self));
}
// Setter of an instance property (object at 1, key at 2, value at 3).
template <class T, auto S>
int PropSetBody(lua_State* L) {
    constexpr auto s = Callable<S>();
    using V = typename SetterValue<std::remove_cv_t<decltype(s)>>::type;
    T& self = *ToObject<T>(L, 1, false);
    typename Arg<V>::Holder h = Arg<V>::Get(L, 3);
    if constexpr (std::is_member_object_pointer_v<decltype(s)>) self.*s = Arg<V>::Unwrap(h);
    else InvokeOn(s, self, Arg<V>::Unwrap(h));
    return 0;
}
// Static property getter and setter (class table at 1, key at 2, value at 3).
template <auto G>
int StaticGetBody(lua_State* L) {
    constexpr auto g = Callable<G>();
    if constexpr (std::is_pointer_v<decltype(g)> && !std::is_function_v<std::remove_pointer_t<decltype(g)>>)
        return PushResult<decltype(*g)>(L, *g);
    else
        return PushResult<decltype(g())>(L, g());
}
template <auto S>
int StaticSetBody(lua_State* L) {
    constexpr auto s = Callable<S>();
    using V = typename SetterValue<std::remove_cv_t<decltype(s)>>::type;
    typename Arg<V>::Holder h = Arg<V>::Get(L, 3);
    if constexpr (std::is_pointer_v<decltype(s)> && !std::is_function_v<std::remove_pointer_t<decltype(s)>>)
        *s = Arg<V>::Unwrap(h);
    else
        s(Arg<V>::Unwrap(h));
    return 0;
}

// Guarded for property access: the messages name the property (key at 2).
int PushPropertyException(lua_State* L, bool write);
template <int (*Body)(lua_State*), bool Write>
int PropertyTrampoline(lua_State* L) {
    int r;
    try {
        r = Body(L);
    } catch (...) {
        r = PushPropertyException(L, Write);
    }
    if (r < 0) return lua_error(L);
    return r;
}

// A member function of a base class bound as a method of T (T need not declare that base).
template <class T, auto F, class M = std::remove_cv_t<decltype(F)>>
struct AsMemberOf {
    static constexpr auto kFn = F;
};
template <class T, auto F, class R, class C, class... A>
struct AsMemberOf<T, F, R (C::*)(A...)> {
    static R Call(T& self, A... a) { return std::invoke(F, static_cast<C&>(self), std::forward<A>(a)...); }
    static constexpr auto kFn = &Call;
};
template <class T, auto F, class R, class C, class... A>
struct AsMemberOf<T, F, R (C::*)(A...) const> {
    static R Call(const T& self, A... a) { return std::invoke(F, static_cast<const C&>(self), std::forward<A>(a)...); }
    static constexpr auto kFn = &Call;
};
template <class T, auto F, class R, class C, class... A>
struct AsMemberOf<T, F, R (C::*)(A...) noexcept> : AsMemberOf<T, F, R (C::*)(A...)> {};
template <class T, auto F, class R, class C, class... A>
struct AsMemberOf<T, F, R (C::*)(A...) const noexcept> : AsMemberOf<T, F, R (C::*)(A...) const> {};

template <class T, class... A>
T MakeValue(A... a) {
    return T(std::forward<A>(a)...);
}
template <class T, class... A>
std::shared_ptr<T> MakeShared(A... a) {
    return std::make_shared<T>(std::forward<A>(a)...);
}

// Operators of value types, bound by Class<T>::Operators().
template <class T>
struct Ops {
    static int Eq(lua_State* L) {
        Header* a = ToHeader(L, 1);
        Header* b = ToHeader(L, 2);
        bool eq = a && b && IsType<T>(L, 1) && IsType<T>(L, 2) &&
                  *ToObject<T>(L, 1, false) == *ToObject<T>(L, 2, false);
        lua_pushboolean(L, eq);
        return 1;
    }
    static T Add(const T& a, const T& b) { return a + b; }
    static T Sub(const T& a, const T& b) { return a - b; }
    static T Unm(const T& a) { return -a; }
    static T MulS(const T& a, float s) { return a * s; }
    static T SMul(float s, const T& a) { return a * s; }
    static T MulT(const T& a, const T& b) { return a * b; }
    static T DivS(const T& a, float s) { return a / s; }
};

} // namespace detail

// Binds the class T: one metatable for its userdata, one global table for its statics.
// Register a base class before its derived classes (a derived class copies the members its bases
// have at the time of Base<B>()).
template <class T>
class Class {
public:
    Class(State& state, const char* name) : s_(state), ti_(detail::TypeOf<T>()) { s_.OpenClass(ti_, name); }

    // T derives from B (B already bound); B's members, properties and metamethods apply to T,
    // and T objects are accepted wherever a B is expected.
    template <class B>
    Class& Base() {
        static_assert(std::is_base_of_v<B, T>, "luabind: not a base class");
        s_.AddBaseClass(ti_, detail::TypeOf<B>(),
                        [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
        return *this;
    }

    // T(A...) from Lua as `Name(...)` or `Name.New(...)`; the object lives inside the Lua value.
    template <class... A>
    Class& Constructor() {
        static_assert(!std::is_base_of_v<engine::Object, T>, "luabind: engine objects are created by the engine");
        return Static<&detail::MakeValue<T, A...>>("New");
    }
    // Same, with the object held by std::shared_ptr (plain host objects).
    template <class... A>
    Class& SharedConstructor() {
        static_assert(!std::is_base_of_v<engine::Object, T>, "luabind: engine objects are created by the engine");
        return Static<&detail::MakeShared<T, A...>>("New");
    }

    // An instance method: a member function, or a free function / captureless lambda whose first
    // parameter is the object (T&, const T& or T*). A second registration of the same name adds
    // an overload (chosen by argument count, then by the first candidate whose types match).
    template <auto F>
    Class& Method(const char* name) {
        s_.AddFunction(detail::TableKind::Members, ti_.id, name, detail::MakeOverload<detail::AsMemberOf<T, F>::kFn>());
        return *this;
    }
    // A static function, called with a dot: Name.F(...).
    template <auto F>
    Class& Static(const char* name) {
        s_.AddFunction(detail::TableKind::Statics, ti_.id, name, detail::MakeOverload<F>());
        return *this;
    }
    // A metamethod ("__tostring", "__add", "__len", "__call", ...) of T's userdata. __index,
    // __newindex and __gc belong to the binding layer and are refused.
    template <auto F>
    Class& Meta(const char* name) {
        std::string n = name;
        if (n == "__index" || n == "__newindex" || n == "__gc")
            throw LuaError("luabind: " + n + " of a bound class is the binding layer's own");
        s_.AddFunction(detail::TableKind::Meta, ti_.id, name, detail::MakeOverload<F>());
        return *this;
    }
    // A raw lua_CFunction as a method (exceptions still become Lua errors).
    template <int (*F)(lua_State*)>
    Class& RawMethod(const char* name) {
        s_.AddFunction(detail::TableKind::Members, ti_.id, name,
                       detail::Overload{0, 1 << 20, [](lua_State*) { return true; }, &detail::RawTrampoline<F>, "..."});
        return *this;
    }
    template <int (*F)(lua_State*)>
    Class& RawStatic(const char* name) {
        s_.AddFunction(detail::TableKind::Statics, ti_.id, name,
                       detail::Overload{0, 1 << 20, [](lua_State*) { return true; }, &detail::RawTrampoline<F>, "..."});
        return *this;
    }

    // A property read as obj.name and written as obj.name = v. Get: a data member pointer (then
    // read-write; ReadOnly<&T::field> for read-only), a const member function, or a free function
    // taking the object. Set: a member function, or a free function taking the object and value.
    // Without a setter (and for ReadOnly), writing the property is an error.
    template <auto Get, auto Set = nullptr>
    Class& Property(const char* name) {
        lua_CFunction get = &detail::PropertyTrampoline<&detail::PropGetBody<T, Get>, false>;
        lua_CFunction set = nullptr;
        if constexpr (!std::is_null_pointer_v<decltype(Set)>)
            set = &detail::PropertyTrampoline<&detail::PropSetBody<T, Set>, true>;
        else if constexpr (std::is_member_object_pointer_v<decltype(Get)>)
            set = &detail::PropertyTrampoline<&detail::PropSetBody<T, Get>, true>;
        s_.AddProperty(detail::TableKind::Members, ti_, name, get, set);
        return *this;
    }
    template <auto Get>
    Class& ReadOnly(const char* name) {
        s_.AddProperty(detail::TableKind::Members, ti_, name,
                       &detail::PropertyTrampoline<&detail::PropGetBody<T, Get>, false>, nullptr);
        return *this;
    }
    // A static property, read as Name.name (singletons: StaticProperty<&T::Instance>("Instance")).
    // Get: a function without parameters or a pointer to a static variable (then read-write).
    template <auto Get, auto Set = nullptr>
    Class& StaticProperty(const char* name) {
        lua_CFunction get = &detail::PropertyTrampoline<&detail::StaticGetBody<Get>, false>;
        lua_CFunction set = nullptr;
        if constexpr (!std::is_null_pointer_v<decltype(Set)>)
            set = &detail::PropertyTrampoline<&detail::StaticSetBody<Set>, true>;
        else if constexpr (std::is_pointer_v<decltype(Get)> &&
                           !std::is_function_v<std::remove_pointer_t<decltype(Get)>> &&
                           !std::is_const_v<std::remove_pointer_t<decltype(Get)>>)
            set = &detail::PropertyTrampoline<&detail::StaticSetBody<Get>, true>;
        s_.AddProperty(detail::TableKind::Statics, ti_, name, get, set);
        return *this;
    }

    // An enumeration nested in the class table: Name.EnumName.Member is a number.
    template <class E>
    Class& Enum(const char* name, std::initializer_list<std::pair<const char*, E>> values) {
        detail::StackGuard guard(s_.L());
        s_.PushEnumTable(values);
        s_.SetStaticValue(ti_, name);
        return *this;
    }
    // A constant value in the class table.
    template <class V>
    Class& Constant(const char* name, const V& value) {
        detail::StackGuard guard(s_.L());
        luabind::Push(s_.L(), value);
        s_.SetStaticValue(ti_, name);
        return *this;
    }

    // The operators T has among ==, +, - (binary and unary), * and / by a number, * by T.
    Class& Operators() {
        using O = detail::Ops<T>;
        if constexpr (requires(const T& a) { { a == a } -> std::convertible_to<bool>; })
            s_.AddFunction(detail::TableKind::Meta, ti_.id, "__eq",
                           detail::Overload{2, 2, [](lua_State*) { return true; }, &O::Eq, "(T, T)"});
        if constexpr (requires(const T& a) { { a + a } -> std::convertible_to<T>; }) Meta<&O::Add>("__add");
        if constexpr (requires(const T& a) { { a - a } -> std::convertible_to<T>; }) Meta<&O::Sub>("__sub");
        if constexpr (requires(const T& a) { { -a } -> std::convertible_to<T>; }) Meta<&O::Unm>("__unm");
        if constexpr (requires(const T& a) { { a * 1.0f } -> std::convertible_to<T>; }) {
            Meta<&O::MulS>("__mul");
            Meta<&O::SMul>("__mul");
        }
        if constexpr (requires(const T& a) { { a * a } -> std::convertible_to<T>; }) Meta<&O::MulT>("__mul");
        if constexpr (requires(const T& a) { { a / 1.0f } -> std::convertible_to<T>; }) Meta<&O::DivS>("__div");
        return *this;
    }

    // Names of T's instance properties (static: of its static properties), inherited ones
    // first, each in the order bound.
    std::vector<std::string> PropertyNames(bool statics = false) const { return s_.PropertyNames(ti_, statics); }

    State& state() { return s_; }

private:
    State& s_;
    detail::TypeInfo& ti_;
};

template <class T>
Class<T> State::Bind(const char* name) {
    return Class<T>(*this, name);
}

} // namespace luabind
