#pragma once
// C trampolines for bound functions. The function is a template parameter of the trampoline, so
// a call costs the argument conversions and nothing else (no upvalue, no table lookup). C++
// exceptions are caught inside the trampoline; the message is pushed and every C++ object of the
// call destroyed before the Lua error is raised.
#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "luabind/Stack.h"

namespace luabind {
namespace detail {

// ---- signatures -------------------------------------------------------------------------

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Ret = R;
    using Params = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
    using Ret = R;
    using Params = std::tuple<C&, A...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
    using Ret = R;
    using Params = std::tuple<const C&, A...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};

// A captureless lambda given as template argument is used through its function pointer.
template <auto F>
constexpr auto Callable() {
    if constexpr (std::is_class_v<decltype(F)>) return +F;
    else return F;
}

// ---- arguments ----------------------------------------------------------------------------

template <class P>
struct Arg {
    using D = std::remove_cvref_t<P>;
    static constexpr int kConsumes = 1;
    static constexpr bool kOptional = false;
    using Holder = std::conditional_t<UserType<D>, D*, D>;
    static Holder Get(lua_State* L, int i) {
        if constexpr (UserType<D>) return ToObject<D>(L, i, false);
        else return Stack<D>::Get(L, i);
    }
    static decltype(auto) Unwrap(Holder& h) {
        if constexpr (UserType<D>) return static_cast<P>(*h);
        else if constexpr (std::is_rvalue_reference_v<P> || !std::is_reference_v<P>) return std::move(h);
        else return static_cast<P>(h);
    }
    static bool Is(lua_State* L, int i) { return Stack<D>::Is(L, i); }
};
template <class T>
struct Arg<std::optional<T>> : Arg<std::optional<T>&&> {
    static constexpr bool kOptional = true;
};
template <>
struct Arg<lua_State*> {
    static constexpr int kConsumes = 0;
    static constexpr bool kOptional = true;
    using Holder = lua_State*;
    static lua_State* Get(lua_State* L, int) { return L; }
    static lua_State* Unwrap(lua_State* h) { return h; }
    static bool Is(lua_State*, int) { return true; }
};

template <class... P>
constexpr std::array<int, sizeof...(P)> StackIndices() {
    [[maybe_unused]] int next = 1;
    return {{(next += Arg<P>::kConsumes, next - Arg<P>::kConsumes)...}};
}
template <class... P>
constexpr int MaxArgs() { return (0 + ... + Arg<P>::kConsumes); }
template <class... P>
constexpr int MinArgs() {
    constexpr bool optional[] = {Arg<P>::kOptional..., true};
    constexpr int consumes[] = {Arg<P>::kConsumes..., 0};
    int min = 0, count = 0;
    for (size_t i = 0; i < sizeof...(P); ++i) {
        count += consumes[i];
        if (!optional[i]) min = count;
    }
    return min;
}

template <auto F, class Params = typename Signature<decltype(Callable<F>())>::Params>
struct Invoker;
template <auto F, class... P>
struct Invoker<F, std::tuple<P...>> {
    static constexpr auto kFn = Callable<F>();
    using R = typename Signature<std::remove_cv_t<decltype(kFn)>>::Ret;
    static constexpr auto kIdx = StackIndices<P...>();
    static constexpr int kMin = MinArgs<P...>();
    static constexpr int kMax = MaxArgs<P...>();

    template <size_t... I>
    static int Call([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
        std::tuple<typename Arg<P>::Holder...> h{Arg<P>::Get(L, kIdx[I])...};
        if constexpr (std::is_void_v<R>) {
            std::invoke(kFn, Arg<P>::Unwrap(std::get<I>(h))...);
            return 0;
        } else {
            return PushResult<R>(L, std::invoke(kFn, Arg<P>::Unwrap(std::get<I>(h))...));
        }
    }
    static int Call(lua_State* L) { return Call(L, std::index_sequence_for<P...>()); }

    template <size_t... I>
    static bool Match([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
        return (... && (Arg<P>::kConsumes == 0 ||
                        (Arg<P>::kOptional && lua_isnoneornil(L, kIdx[I])) || Arg<P>::Is(L, kIdx[I])));
    }
    static bool Match(lua_State* L) { return Match(L, std::index_sequence_for<P...>()); }
};

// Pushes the message of the exception being handled (formatted for `L`'s current call) and
// returns -1; rethrows Lua's own error unwinding (C++ build of Lua) untouched.
int PushCurrentException(lua_State* L);

template <int (*Body)(lua_State*)>
int Guarded(lua_State* L) {
    int r;
    try {
        r = Body(L);
    } catch (...) {
        r = PushCurrentException(L);
    }
    if (r < 0) return lua_error(L);
    return r;
}

// The lua_CFunction of a bound function.
template <auto F>
int Trampoline(lua_State* L) {
    return Guarded<&Invoker<F>::Call>(L);
}

// A raw lua_CFunction with exceptions turned into Lua errors.
template <int (*F)(lua_State*)>
int RawTrampoline(lua_State* L) {
    return Guarded<F>(L);
}

// One candidate of an overloaded name.
struct Overload {
    int minArgs;
    int maxArgs;
    bool (*match)(lua_State*);
    lua_CFunction fn;
    std::string signature;  // for the no-match message
};
struct OverloadSet {
    std::string name;
    std::vector<Overload> list;
    bool inherited = false;  // copied from a base class: the class's own registration replaces it
};
// The lua_CFunction of an overloaded name (upvalue 1: the OverloadSet as light userdata).
int Dispatch(lua_State* L);

std::string TypeListName(const std::vector<const char*>& names);

template <class T>
const char* ArgTypeName() {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, bool>) return "boolean";
    else if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D>) return "number";
    else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> ||
                       std::is_same_v<D, const char*>) return "string";
    else if constexpr (std::is_same_v<D, LuaTable>) return "table";
    else if constexpr (std::is_same_v<D, LuaFunction>) return "function";
    else if constexpr (std::is_same_v<D, LuaRef> || std::is_same_v<D, Any>) return "any";
    else if constexpr (std::is_pointer_v<D>) return TypeOf<std::remove_cv_t<std::remove_pointer_t<D>>>().name.c_str();
    else if constexpr (UserType<D>) return TypeOf<D>().name.c_str();
    else return "value";
}

template <auto F, class Params = typename Signature<decltype(Callable<F>())>::Params>
struct Describe;
template <auto F, class... P>
struct Describe<F, std::tuple<P...>> {
    static std::string Text() {
        std::vector<const char*> names;
        ((Arg<P>::kConsumes ? names.push_back(ArgTypeName<P>()) : void()), ...);
        return TypeListName(names);
    }
};

template <auto F>
Overload MakeOverload() {
    using I = Invoker<F>;
    return Overload{I::kMin, I::kMax, &I::Match, &Trampoline<F>, Describe<F>::Text()};
}

} // namespace detail
} // namespace luabind
