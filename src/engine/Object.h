#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace engine {

// Base of every engine object (nodes, components, assets). Engine objects are owned by
// std::shared_ptr inside the scene graph or their cache; everything else holds Ref<T>.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    explicit Object(std::string name);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // True once the object has been destroyed; a destroyed object reads as none through Ref.
    bool IsDestroyed() const { return destroyed_; }
    uint64_t InstanceId() const { return id_; }
    // The type name scripts and templates know the object by.
    virtual const char* TypeName() const { return "Object"; }

protected:
    void MarkDestroyed() { destroyed_ = true; }

private:
    std::string name_;
    uint64_t id_;
    bool destroyed_ = false;
    friend class Runtime;
    friend class Node;
};

// A weak handle on an engine object. It reads as none once the object is destroyed or freed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const std::shared_ptr<U>& p) : weak_(p), raw_(p.get()) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : weak_(other.weak_), raw_(other.raw_) {}
    // From a raw pointer to an object owned by a shared_ptr (nodes, components, assets).
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    explicit Ref(U* p) {
        if (p) {
            auto sp = std::static_pointer_cast<U>(std::shared_ptr<Object>(p->shared_from_this()));
            weak_ = sp;
            raw_ = p;
        }
    }

    // The object, or nullptr when it is none or destroyed.
    T* get() const {
        if (!raw_ || weak_.expired() || static_cast<const Object*>(raw_)->IsDestroyed()) return nullptr;
        return raw_;
    }
    std::shared_ptr<T> lock() const {
        auto sp = weak_.lock();
        if (!sp || static_cast<const Object*>(raw_)->IsDestroyed()) return nullptr;
        return sp;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool IsNone() const { return get() == nullptr; }
    // Identity of the referenced object, also after its destruction (for maps of handles).
    const T* Address() const { return raw_; }
    void Reset() { weak_.reset(); raw_ = nullptr; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    template <class U> friend class Ref;
    std::weak_ptr<T> weak_;
    T* raw_ = nullptr;
};

template <class T, class U>
Ref<T> RefCast(const Ref<U>& r) {
    auto sp = r.lock();
    return Ref<T>(std::dynamic_pointer_cast<T>(sp));
}

} // namespace engine
