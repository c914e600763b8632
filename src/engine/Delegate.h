#pragma once
// engine::Delegate<R(Args...)>: the host's callback type. Like std::function, plus equality by
// what the callback is:
//   - bound to a fixed method of a fixed object (Delegate::Bind(obj, &T::Method)): equal to every
//     other delegate bound to the same method of the same object;
//   - a free function (Delegate(&Function)): equal to every delegate of the same function;
//   - a lambda or any other callable, with or without captured state: equal only to itself
//     (and its copies);
//   - made with an explicit identity (Delegate::WithIdentity, used by the Lua binding for script
//     functions: two wrappers of the same Lua function are equal).
// Copying, comparing and destroying a delegate is safe on any thread; calling it runs the
// callable on the calling thread.
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace engine {

template <class Sig>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
public:
    using Signature = R(A...);

    Delegate() = default;
    Delegate(std::nullptr_t) {}
    // A free function: identity is the function.
    Delegate(R (*fn)(A...)) {
        if (fn) {
            fn_ = std::make_shared<const std::function<R(A...)>>(fn);
            key_.kind = Kind::Function;
            key_.target = reinterpret_cast<const void*>(fn);
        }
    }
    // Any other callable: identity is this delegate (and its copies).
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Delegate> &&
                                                 !std::is_convertible_v<F, R (*)(A...)> &&
                                                 std::is_invocable_r_v<R, F&, A...>>>
    Delegate(F&& f) {
        fn_ = std::make_shared<const std::function<R(A...)>>(std::forward<F>(f));
        key_.kind = Kind::Unique;
        key_.target = fn_.get();
    }

    // `method` of `obj`; equal to any other delegate of the same method on the same object.
    // The object must outlive the delegate's calls.
    template <class T, class M>
    static Delegate Bind(T* obj, M method) {
        static_assert(std::is_member_function_pointer_v<M>);
        Delegate d;
        d.fn_ = std::make_shared<const std::function<R(A...)>>(
            [obj, method](A... a) -> R { return (obj->*method)(std::forward<A>(a)...); });
        d.SetMethodKey(obj, method);
        return d;
    }
    // Same, holding the object weakly: once it is gone the call does nothing (returns R{}).
    template <class T, class M>
    static Delegate Bind(const std::shared_ptr<T>& obj, M method) {
        static_assert(std::is_member_function_pointer_v<M>);
        Delegate d;
        std::weak_ptr<T> weak = obj;
        d.fn_ = std::make_shared<const std::function<R(A...)>>([weak, method](A... a) -> R {
            if (auto p = weak.lock()) return (p.get()->*method)(std::forward<A>(a)...);
            if constexpr (!std::is_void_v<R>) return R{};
        });
        d.SetMethodKey(obj.get(), method);
        return d;
    }
    // A callable with a chosen identity: delegates with equal (owner, target) are equal.
    template <class F>
    static Delegate WithIdentity(F&& f, const void* owner, const void* target) {
        Delegate d;
        d.fn_ = std::make_shared<const std::function<R(A...)>>(std::forward<F>(f));
        d.key_.kind = Kind::Identity;
        d.key_.owner = owner;
        d.key_.target = target;
        return d;
    }

    R operator()(A... a) const {
        if (!fn_) throw std::bad_function_call();
        return (*fn_)(std::forward<A>(a)...);
    }
    explicit operator bool() const { return static_cast<bool>(fn_); }

    friend bool operator==(const Delegate& x, const Delegate& y) { return x.key_ == y.key_; }
    friend bool operator==(const Delegate& x, std::nullptr_t) { return !x.fn_; }

private:
    enum class Kind : unsigned char { Empty, Function, Method, Unique, Identity };
    struct Key {
        Kind kind = Kind::Empty;
        const void* owner = nullptr;
        const void* target = nullptr;
        const std::type_info* methodType = nullptr;
        unsigned char method[2 * sizeof(void*)] = {};
        bool operator==(const Key& o) const {
            if (kind != o.kind || owner != o.owner || target != o.target) return false;
            if (kind != Kind::Method) return true;
            return *methodType == *o.methodType && std::memcmp(method, o.method, sizeof(method)) == 0;
        }
    };
    template <class T, class M>
    void SetMethodKey(T* obj, M method) {
        static_assert(sizeof(M) <= sizeof(Key::method));
        key_.kind = Kind::Method;
        if constexpr (std::is_polymorphic_v<T>) key_.owner = obj ? dynamic_cast<const void*>(obj) : nullptr;
        else key_.owner = obj;
        key_.methodType = &typeid(M);
        std::memcpy(key_.method, &method, sizeof(M));
    }

    std::shared_ptr<const std::function<R(A...)>> fn_;
    Key key_;
};

} // namespace engine
