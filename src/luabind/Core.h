#pragma once
// Internals of the binding layer shared by the conversion and registration templates: type
// identity, the userdata header, and the per-state data. Bindings use luabind/Luabind.h instead.
#include <lua.hpp>

#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/Object.h"
#include "luabind/Error.h"

namespace luabind {

class State;

namespace detail {

constexpr size_t kMaxTypes = 1024;
using CastFn = void* (*)(void*);

// Identity of one C++ type, shared by every Lua state of the process. "Is a" is one bit test on
// `ancestors`; the pointer adjustment to an ancestor goes through the cast of each (derived, base)
// pair on the way.
struct TypeInfo {
    uint32_t id = 0;
    std::string name;  // the script-visible name once bound; the C++ name until then
    const std::type_info* cpp = nullptr;
    std::bitset<kMaxTypes> ancestors;  // self and every base, direct or not
    struct Base {
        const TypeInfo* type;
        CastFn cast;  // Derived* -> Base*
    };
    std::vector<Base> bases;
    bool engineObject = false;                          // derives from engine::Object
    void (*destroy)(void*) = nullptr;                   // destructor of a value held inline
    engine::Object* (*toObject)(void*) = nullptr;       // T* -> engine::Object*
    void* (*fromObject)(engine::Object*) = nullptr;     // engine::Object* -> T* (dynamic_cast)
};

TypeInfo& NewTypeInfo(const std::type_info& cpp);
// The type whose C++ type is exactly `cpp`, if one was ever created.
const TypeInfo* FindTypeInfo(const std::type_info& cpp);

template <class T>
TypeInfo& MakeTypeInfo() {
    TypeInfo& ti = NewTypeInfo(typeid(T));
    if constexpr (std::is_destructible_v<T> && !std::is_trivially_destructible_v<T>)
        ti.destroy = [](void* p) { static_cast<T*>(p)->~T(); };
    if constexpr (std::is_base_of_v<engine::Object, T>) {
        ti.engineObject = true;
        ti.toObject = [](void* p) -> engine::Object* { return static_cast<T*>(p); };
        ti.fromObject = [](engine::Object* o) -> void* { return dynamic_cast<T*>(o); };
    }
    return ti;
}

template <class T>
inline TypeInfo& TypeOf() {
    static TypeInfo& info = MakeTypeInfo<std::remove_cv_t<T>>();
    return info;
}

// Records that D derives from B (idempotent).
void AddBase(TypeInfo& derived, TypeInfo& base, CastFn cast);
// `p`, an object of dynamic type `from`, as a pointer to `to`; nullptr when `from` is not a `to`.
void* CastTo(const TypeInfo* from, void* p, const TypeInfo* to);

// How a userdata holds its object.
enum class Storage : uint8_t {
    Value,    // the object lives inside the userdata (value types, copies)
    Shared,   // a std::shared_ptr<void> keeps a plain host object alive
    Weak,     // an engine object by weak handle: none once destroyed
    Pointer,  // a plain pointer to an object that outlives the state (services, statics)
};

// Every userdata of the binding layer starts with this header; the storage follows it.
struct Header {
    const TypeInfo* type;  // the type the object was pushed as
    void* ptr;             // the object, as `type`
    Storage kind;
};
static_assert(sizeof(Header) % 8 == 0, "the storage after the header must stay 8-byte aligned");

struct WeakSlot {
    std::weak_ptr<engine::Object> weak;
    engine::Object* object;
};

inline void* StorageOf(Header* h) { return h + 1; }
inline WeakSlot* WeakOf(Header* h) { return static_cast<WeakSlot*>(StorageOf(h)); }
inline std::shared_ptr<void>* SharedOf(Header* h) { return static_cast<std::shared_ptr<void>*>(StorageOf(h)); }

inline bool WeakAlive(Header* h) {
    WeakSlot* w = WeakOf(h);
    return !w->weak.expired() && !w->object->IsDestroyed();
}
inline bool Alive(Header* h) { return h->kind != Storage::Weak || WeakAlive(h); }

// The tag stored as the user value of every userdata of ours (a light userdata to this byte).
extern char kUserdataTag;

// The header of the value at `idx` when it is a userdata of ours, else nullptr.
inline Header* ToHeader(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
    void* p = lua_touserdata(L, idx);
    lua_getuservalue(L, idx);
    bool ours = lua_touserdata(L, -1) == &kUserdataTag;
    lua_pop(L, 1);
    return ours ? static_cast<Header*>(p) : nullptr;
}

// Raised by conversions when an engine object was destroyed (the message names the type).
class DestroyedError : public ArgError {
public:
    DestroyedError(int index, const std::string& type) : ArgError(index, "attempt to use a destroyed " + type) {}
};

// Slow path of ToObject: every failure and every cast. Throws ArgError; returns nullptr for
// nil, none or a destroyed object only when `allowNone`.
void* ToObjectSlow(lua_State* L, int idx, Header* h, const TypeInfo& want, bool allowNone);

template <class T>
inline T* ToObject(lua_State* L, int idx, bool allowNone) {
    Header* h = ToHeader(L, idx);
    const TypeInfo* want = &TypeOf<T>();
    if (h && h->type == want && (h->kind != Storage::Weak || WeakAlive(h))) return static_cast<T*>(h->ptr);
    return static_cast<T*>(ToObjectSlow(L, idx, h, *want, allowNone));
}

template <class T>
inline bool IsType(lua_State* L, int idx) {
    Header* h = ToHeader(L, idx);
    return h && h->type->ancestors.test(TypeOf<T>().id);
}

// Pushes a new userdata of `type` with room for `storage` bytes, metatable and tag set; returns
// its header (ptr null, kind Value: the caller fills them in). Throws LuaError when `type` is
// not bound in this state.
Header* NewUserdata(lua_State* L, const TypeInfo& type, size_t storage);

// Pushes an engine object as a weak handle (nil when null or destroyed), reusing the Lua value
// the object already has. `staticPtr` is the object as `staticType`.
void PushEngineObject(lua_State* L, engine::Object* obj, const TypeInfo& staticType, void* staticPtr);
// Pushes a plain host object held by `owner` (Shared) or not owned (Pointer, owner null),
// reusing the Lua value it already has. `key` is the address identifying the object.
// `dynamic` and `complete`: the object's dynamic type and complete address when they differ
// from `type` (the dynamic type is used when it is bound).
void PushHostObject(lua_State* L, const void* key, const TypeInfo& type, void* ptr,
                    const std::shared_ptr<void>* owner, const std::type_info* dynamic, void* complete);

// The type of a userdata whose storage was finalised.
extern const TypeInfo kCollectedType;

// The name of the value at `idx` for messages: the bound type name, else the Lua type name.
const char* TypeNameOf(lua_State* L, int idx);

} // namespace detail
} // namespace luabind
