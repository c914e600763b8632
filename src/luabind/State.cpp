/*
 * Runs the Lua side of the binding: it registers C++ types, builds the Lua tables of each bound
 * class, pushes host objects as userdata and turns C++ exceptions into Lua errors. The type
 * registry is shared by the whole process and locked, while class slots, overload sets and the
 * identity cache belong to one State. A pushed object is looked up in the cache by address first,
 * and gets a new userdata with its class metatable on a miss. A class must be opened before its
 * values are pushed, and a base before it is linked to a derived class. Tick has to run regularly
 * to release references dropped elsewhere.
 */
#include "luabind/State.h"

#include <cxxabi.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <typeindex>
#include <unordered_map>

#include "luabind/Callback.h"

namespace luabind {
namespace detail {

// The address is what counts, not the value: NewUserdata stores it as the user value of the
// userdata it creates.
char kUserdataTag;
// Takes the place of a userdata's real type once GcUserdata has destroyed the payload. Id 0 cannot
// clash with a registered type, since NewTypeInfo counts from 1.
const TypeInfo kCollectedType = [] {
    TypeInfo t;
    t.id = 0;
    t.name = "collected object";
    return t;
}();

namespace {

// TypeInfo objects are held by unique_ptr so their addresses stay fixed while the vector grows;
// userdata headers, base links and byType keep raw pointers to them.
struct TypeRegistry {
    std::mutex mutex;
    std::vector<std::unique_ptr<TypeInfo>> all;
    std::unordered_map<std::type_index, TypeInfo*> byType;
};
// A function-local static is built on first use, so types can be registered from static
// initialisers in other translation units.
TypeRegistry& Types() {
    static TypeRegistry r;
    return r;
}

// Falls back to the mangled name when demangling fails. The buffer comes from malloc, hence
// std::free, which accepts null.
std::string Demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : name;
    std::free(d);
    return out;
}

// True when the exception being handled is Lua's own error unwinding (C++ build of Lua).
bool IsLuaUnwinding() {
    // Lua built as C++ throws a pointer to its private struct lua_longjmp. That type cannot be
    // named here, so the mangled name of the pointer type is compared instead.
    const std::type_info* t = abi::__cxa_current_exception_type();
    return t && std::strcmp(t->name(), "P11lua_longjmp") == 0;
}

} // namespace

// Returns the existing entry when the type is already known, so repeated calls give the same
// address and id.
TypeInfo& NewTypeInfo(const std::type_info& cpp) {
    TypeRegistry& r = Types();
    std::lock_guard lock(r.mutex);
    if (auto it = r.byType.find(cpp); it != r.byType.end()) return *it->second;
    // Ids index the ancestors bitset, so the highest one handed out is kMaxTypes - 1.
    if (r.all.size() + 1 >= kMaxTypes) throw LuaError("luabind: too many bound types");
    auto ti = std::make_unique<TypeInfo>();
    ti->id = static_cast<uint32_t>(r.all.size() + 1);
    ti->cpp = &cpp;
    ti->name = Demangle(cpp.name());
    // A type counts as its own ancestor, so the ancestor tests need no special case for an exact
    // match.
    ti->ancestors.set(ti->id);
    TypeInfo* raw = ti.get();
    r.all.push_back(std::move(ti));
    r.byType.emplace(cpp, raw);
    return *raw;
}

const TypeInfo* FindTypeInfo(const std::type_info& cpp) {
    TypeRegistry& r = Types();
    std::lock_guard lock(r.mutex);
    auto it = r.byType.find(cpp);
    return it == r.byType.end() ? nullptr : it->second;
}

// Links may be added in any order, because the new ancestors are spread to every type that already
// descends from `derived`. If C -> B is known and B -> A is added now, C gains A as well. A
// repeated link is ignored.
void AddBase(TypeInfo& derived, TypeInfo& base, CastFn cast) {
    TypeRegistry& r = Types();
    std::lock_guard lock(r.mutex);
    for (auto& b : derived.bases)
        if (b.type == &base) return;
    derived.bases.push_back({&base, cast});
    for (auto& t : r.all)
        if (t->ancestors.test(derived.id)) t->ancestors |= base.ancestors;
}

// Climbs one base link at a time, since with multiple inheritance each step may shift the pointer.
// For C -> B -> A it applies the cast of C to B, then that of B to A. The ancestor bits rule out
// unrelated types before any walk, and the first base that leads to `to` is taken.
void* CastTo(const TypeInfo* from, void* p, const TypeInfo* to) {
    if (from == to) return p;
    if (!p || !from->ancestors.test(to->id)) return nullptr;
    for (const auto& b : from->bases)
        if (b.type->ancestors.test(to->id)) return CastTo(b.type, b.cast(p), to);
    return nullptr;
}

const char* TypeNameOf(lua_State* L, int idx) {
    // Tells a missing argument from an explicit nil, which reads as "nil" further down.
    if (lua_type(L, idx) == LUA_TNONE) return "no value";
    if (Header* h = ToHeader(L, idx)) return h->type->name.c_str();
    if (lua_type(L, idx) == LUA_TUSERDATA) {
        // luaL_getmetafield pushes nothing when the field is absent, so the pop belongs inside the
        // branch.
        int t = luaL_getmetafield(L, idx, "__name");
        if (t != LUA_TNIL) {
            const char* name = t == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;  // stays alive in the metatable
            lua_pop(L, 1);
            if (name) return name;
        }
    }
    return luaL_typename(L, idx);
}

void TypeMismatch(lua_State* L, int idx, const char* expected) {
    throw ArgError(idx, std::string(expected) + " expected, got " + TypeNameOf(L, idx));
}

// Handles what lua_tointegerx refuses: numbers with a fraction, or strings holding one, are cut
// towards zero, so 3.7 gives 3 and -3.7 gives -3.
lua_Integer ToIntegerSlow(lua_State* L, int idx) {
    int isnum = 0;
    lua_Number n = lua_tonumberx(L, idx, &isnum);
    if (!isnum) TypeMismatch(L, idx, "number");
    // The bounds are 2^63 and -2^63, both exact as doubles. The upper one is already one past the
    // largest lua_Integer, hence >=, while the lower one still fits, hence <. Casting a value
    // outside this range would be undefined behaviour.
    if (!std::isfinite(n) || n >= 9223372036854775808.0 || n < -9223372036854775808.0)
        throw ArgError(idx, "number has no integer representation");
    return static_cast<lua_Integer>(std::trunc(n));
}

// With allowNone, nil and a destroyed engine object both give nullptr; without it they throw. A
// wrong type or a collected value throws either way.
void* ToObjectSlow(lua_State* L, int idx, Header* h, const TypeInfo& want, bool allowNone) {
    if (!h) {
        if (allowNone && lua_isnoneornil(L, idx)) return nullptr;
        TypeMismatch(L, idx, want.name.c_str());
    }
    if (h->type == &kCollectedType) TypeMismatch(L, idx, want.name.c_str());
    // This must come before the cast, which may have to read the object to reach a virtual base.
    if (h->kind == Storage::Weak && !WeakAlive(h)) {
        if (allowNone) return nullptr;
        throw DestroyedError(idx, h->type->name);
    }
    void* p = CastTo(h->type, h->ptr, &want);
    if (!p) TypeMismatch(L, idx, want.name.c_str());
    return p;
}

// `*ptr` is written only when a non-null owner is returned. It points at the `want` part of the
// object, so the caller can build an aliasing shared_ptr from the pair.
std::shared_ptr<void> OwnerOf(lua_State* L, int idx, const TypeInfo& want, void** ptr) {
    Header* h = ToHeader(L, idx);
    if (!h && lua_isnoneornil(L, idx)) return nullptr;
    // Throws for a value that is not ours, so `h` is not null past this call.
    void* p = ToObjectSlow(L, idx, h, want, true);
    if (!p) return nullptr;  // destroyed engine object
    switch (h->kind) {
    case Storage::Shared:
        *ptr = p;
        return *SharedOf(h);
    case Storage::Weak: {
        // Locking gives the caller real ownership and repeats the liveness test in one atomic
        // step, as the last owner may let go after the check above.
        std::shared_ptr<engine::Object> sp = WeakOf(h)->weak.lock();
        if (!sp) return nullptr;
        *ptr = p;
        return sp;
    }
    default:
        // Value and Pointer storage have no shared_ptr to hand out.
        throw ArgError(idx, want.name + " is not held by shared ownership");
    }
}

// Leaves the new userdata on the stack with its payload still raw. The caller constructs the
// payload in the storage after the header, then sets ptr and, for anything but Value, kind.
Header* NewUserdata(lua_State* L, const TypeInfo& type, size_t storage) {
    State& s = State::From(L);
    ClassSlot* slot = s.FindClass(type);
    if (!slot) throw LuaError("host type '" + type.name + "' is not bound to Lua");
    auto* h = static_cast<Header*>(lua_newuserdata(L, sizeof(Header) + storage));
    h->type = &type;
    // A null ptr with kind Value is the state GcUserdata can meet if the payload's constructor
    // throws: it then destroys nothing.
    h->ptr = nullptr;
    h->kind = Storage::Value;
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot->metatable);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, &kUserdataTag);
    lua_setuservalue(L, -2);
    return h;
}

namespace {
// Pushes cache[key] and returns its header when it is a live userdata of ours; otherwise pops
// it and returns nullptr. The cache table stays below.
Header* CachedValue(lua_State* L, const void* key) {
    // On a hit the stack grows by one value; on a miss it is back to where it was.
    if (lua_rawgetp(L, -1, key) == LUA_TUSERDATA) {
        Header* h = ToHeader(L, -1);
        if (h && h->type != &kCollectedType) return h;
    }
    lua_pop(L, 1);
    return nullptr;
}
} // namespace

// Pushes exactly one value: nil for a null or destroyed object, the cached handle if it still
// fits, or else a new weak handle.
void PushEngineObject(lua_State* L, engine::Object* obj, const TypeInfo& staticType, void* staticPtr) {
    if (!obj || obj->IsDestroyed()) {
        lua_pushnil(L);
        return;
    }
    State& s = State::From(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.CacheRef());
    if (Header* h = CachedValue(L, obj)) {
        // A new object can be allocated at the address of a dead one, so finding the address in
        // the cache is not enough: the handle must be alive and belong to this object.
        if (h->kind == Storage::Weak && WeakAlive(h) && WeakOf(h)->object == obj) {
            lua_remove(L, -2);
            return;
        }
        lua_pop(L, 1);
    }
    const TypeInfo* type = &staticType;
    void* ptr = staticPtr;
    // The object may be of a class derived from the static one. The closest bound class is used so
    // that Lua sees its members; the static type stays when there is none or when fromObject
    // yields null.
    if (typeid(*obj) != *staticType.cpp) {
        const TypeInfo* dyn = s.ResolveDynamic(typeid(*obj), staticType);
        if (dyn != &staticType && dyn->fromObject) {
            if (void* p = dyn->fromObject(obj)) {
                type = dyn;
                ptr = p;
            }
        }
    }
    // The handle tracks lifetime through the shared_ptr control block, so an object without one
    // cannot be pushed.
    std::weak_ptr<engine::Object> weak = obj->weak_from_this();
    if (weak.expired()) throw LuaError("engine object '" + obj->GetName() + "' is not owned by a shared_ptr");
    Header* h = NewUserdata(L, *type, sizeof(WeakSlot));
    new (StorageOf(h)) WeakSlot{std::move(weak), obj};
    h->ptr = ptr;
    // Set after the WeakSlot exists, since GcUserdata picks the destructor by kind.
    h->kind = Storage::Weak;
    lua_pushvalue(L, -1);
    // The stack is cache, handle, handle here. This stores the top copy under the object's
    // address, and the remove then leaves just the handle.
    lua_rawsetp(L, -3, obj);
    lua_remove(L, -2);
}

// `key` is the address of the complete object, so pointers to different bases of one object find
// the same Lua value.
void PushHostObject(lua_State* L, const void* key, const TypeInfo& type, void* ptr,
                    const std::shared_ptr<void>* owner, const std::type_info* dynamic, void* complete) {
    State& s = State::From(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.CacheRef());
    if (Header* h = CachedValue(L, key)) {
        // Reuse the value unless it would leave a shared object without its owner (an object
        // first pushed by plain pointer, now by shared_ptr: a new value takes ownership).
        if (h->kind == Storage::Shared || (h->kind == Storage::Pointer && !owner)) {
            lua_remove(L, -2);
            return;
        }
        lua_pop(L, 1);
    }
    const TypeInfo* t = &type;
    if (dynamic) {
        const TypeInfo* d = FindTypeInfo(*dynamic);
        // The dynamic type is used only if it is bound in this state and registered as a
        // descendant of the static type. Otherwise later casts to the static type would fail.
        if (d && s.FindClass(*d) && d->ancestors.test(type.id)) {
            t = d;
            // Type and pointer change together: CastTo expects ptr to address an object of exactly
            // the header's type.
            ptr = complete;
        }
    }
    Header* h = NewUserdata(L, *t, owner ? sizeof(std::shared_ptr<void>) : 0);
    if (owner) {
        new (StorageOf(h)) std::shared_ptr<void>(*owner);
        h->kind = Storage::Shared;
    } else {
        h->kind = Storage::Pointer;
    }
    h->ptr = ptr;
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, key);
    lua_remove(L, -2);
}

// ---- errors -------------------------------------------------------------------------------

namespace {

// Pushes "<where>message" for the Lua code that called the running C function.
void PushWhere(lua_State* L, const std::string& message) {
    // luaL_where pushes an empty string when there is no position, so the concat below still has
    // two operands.
    luaL_where(L, 1);
    lua_pushlstring(L, message.data(), message.size());
    lua_concat(L, 2);
}

// An empty result means that no function is running; "?" means that one is, but Lua knows no name
// for it.
std::string CalleeName(lua_State* L, bool* isMethod) {
    lua_Debug ar;
    *isMethod = false;
    if (!lua_getstack(L, 0, &ar)) return {};
    lua_getinfo(L, "n", &ar);
    *isMethod = ar.namewhat && std::strcmp(ar.namewhat, "method") == 0;
    return ar.name ? ar.name : "?";
}

void PushArgError(lua_State* L, int arg, const char* message) {
    bool isMethod = false;
    std::string name = CalleeName(L, &isMethod);
    if (name.empty()) {
        PushWhere(L, "bad argument #" + std::to_string(arg) + " (" + message + ")");
        return;
    }
    // For obj:f(x) Lua passes obj as argument 1, so numbers are shifted to match what the script
    // wrote: index 2 is reported as #1, and index 1 as a bad self.
    if (isMethod) {
        --arg;
        if (arg == 0) {
            PushWhere(L, "calling '" + name + "' on bad self (" + message + ")");
            return;
        }
    }
    PushWhere(L, "bad argument #" + std::to_string(arg) + " to '" + name + "' (" + message + ")");
}

std::string PropertyKey(lua_State* L) {
    const char* k = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    return k ? k : "?";
}

} // namespace

// Call this only inside a catch block: the bare rethrow needs a current exception. It leaves the
// error value on the stack and returns -1, so the caller can raise it after its C++ objects are
// gone. Handlers run from specific to general because the first match wins.
int PushCurrentException(lua_State* L) {
    try {
        throw;
    } catch (const DestroyedError& e) {
        bool isMethod = false;
        std::string name = CalleeName(L, &isMethod);
        PushWhere(L, std::string(e.what()) + (name.empty() ? "" : " (calling '" + name + "')"));
    } catch (const ArgError& e) {
        PushArgError(L, e.index(), e.what());
    } catch (const LuaError& e) {
        // Passed on without a position, as the text of a failed Lua call usually starts with its
        // own.
        lua_pushstring(L, e.what());
    } catch (const std::exception& e) {
        PushWhere(L, e.what());
    } catch (...) {
        // Lua's own unwinding has to reach the enclosing pcall; turning it into a message here
        // would break that jump.
        if (IsLuaUnwinding()) throw;
        PushWhere(L, "unknown C++ exception");
    }
    return -1;
}

int PushPropertyException(lua_State* L, bool write) {
    std::string key = PropertyKey(L);
    try {
        throw;
    } catch (const DestroyedError& e) {
        PushWhere(L, std::string(e.what()) + " (property '" + key + "')");
    } catch (const ArgError& e) {
        // In a __newindex call the arguments are object, key and value, so index 3 is the assigned
        // value. Other indexes concern the object itself.
        if (write && e.index() == 3)
            PushWhere(L, "bad value for property '" + key + "' (" + e.what() + ")");
        else
            PushWhere(L, "property '" + key + "': " + e.what());
    } catch (const LuaError& e) {
        lua_pushstring(L, e.what());
    } catch (const std::exception& e) {
        PushWhere(L, "property '" + key + "': " + e.what());
    } catch (...) {
        if (IsLuaUnwinding()) throw;
        PushWhere(L, "property '" + key + "': unknown C++ exception");
    }
    return -1;
}

// Gives "(number, string)" for two names and "()" for none.
std::string TypeListName(const std::vector<const char*>& names) {
    std::string s = "(";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) s += ", ";
        s += names[i];
    }
    return s + ")";
}

namespace {
int PushNoOverload(lua_State* L, const OverloadSet& set) {
    std::string got = "(";
    for (int i = 1; i <= lua_gettop(L); ++i) {
        if (i > 1) got += ", ";
        got += TypeNameOf(L, i);
    }
    got += ")";
    std::string msg = "no overload of '" + set.name + "' takes " + got + "; candidates:";
    for (const auto& o : set.list) msg += " " + o.signature;
    PushWhere(L, msg);
    return -1;
}
} // namespace

// The set arrives as a raw pointer in the upvalue, so it must outlive the closure; overloads_ owns
// it for that reason.
int Dispatch(lua_State* L) {
    auto* set = static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = lua_gettop(L);
    // Overloads are tried in registration order and the first match wins, so a broad one
    // registered early hides later ones. The argument count is checked first because it is cheaper
    // than match.
    for (const auto& o : set->list)
        if (n >= o.minArgs && n <= o.maxArgs && o.match(L)) return o.fn(L);
    int r;
    try {
        // The strings are built inside the helper so that they are destroyed before lua_error,
        // which may leave by longjmp and skip destructors.
        r = PushNoOverload(L, *set);
    } catch (...) {
        r = PushCurrentException(L);
    }
    (void)r;
    return lua_error(L);
}

// ---- calls from the host -------------------------------------------------------------------

namespace {

std::string ErrorText(lua_State* L, int idx) {
    if (const char* s = lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER ? lua_tostring(L, idx) : nullptr)
        return s;
    if (lua_isnil(L, idx)) return "nil";
    return std::string("(error object is a ") + luaL_typename(L, idx) + " value)";
}

} // namespace

// Lua runs this before unwinding the stack, the last moment when a traceback can still show the
// failing frames. Level 1 leaves the handler itself out.
int MessageHandler(lua_State* L) {
    luaL_traceback(L, L, nullptr, 1);
    State::From(L).SetTraceback(lua_tostring(L, -1));
    // Drops the traceback text and keeps the original error value as the result.
    lua_settop(L, 1);
    return 1;
}

void ThrowResultMismatch(lua_State* L, int idx, const char* expected) {
    throw LuaError(std::string("result: ") + expected + " expected, got " + TypeNameOf(L, idx));
}

void ThrowCallError(lua_State* L) {
    // Copied into a std::string first; the Lua value goes away when the caller's StackGuard
    // unwinds.
    std::string msg = ErrorText(L, -1);
    throw LuaError(msg, State::From(L).TakeTraceback());
}

int PushMessageHandler(lua_State* L) {
    lua_pushcfunction(L, &MessageHandler);
    return lua_gettop(L);
}

void ProtectedCall(lua_State* L, int base, int nargs) {
    // On success the function and its arguments are replaced by the results, which start at base +
    // 1 above the handler.
    if (lua_pcall(L, nargs, LUA_MULTRET, base) != LUA_OK) ThrowCallError(L);
}

// ---- metamethods ----------------------------------------------------------------------------

namespace {

int GcUserdata(lua_State* L) {
    Header* h = ToHeader(L, 1);
    // Makes a second run harmless, for example when the finalizer is called by hand before
    // collection.
    if (!h || h->type == &kCollectedType) return 0;
    switch (h->kind) {
    case Storage::Value:
        if (h->ptr && h->type->destroy) h->type->destroy(h->ptr);
        break;
    case Storage::Shared:
        SharedOf(h)->~shared_ptr();
        break;
    case Storage::Weak:
        WeakOf(h)->~WeakSlot();
        break;
    case Storage::Pointer:
        break;
    }
    // A script can still reach a finalized value, for instance from another finalizer. The marker
    // makes later uses fail as a type mismatch instead of touching freed memory.
    h->type = &kCollectedType;
    h->ptr = nullptr;
    h->kind = Storage::Pointer;
    return 0;
}

int DefaultToString(lua_State* L) {
    Header* h = ToHeader(L, 1);
    if (!h) {
        lua_pushstring(L, luaL_typename(L, 1));
    } else if (!Alive(h) || h->type == &kCollectedType) {
        // After GcUserdata this reads "collected object (destroyed)"; a dead engine handle still
        // shows its class name. Checking here also keeps the next branch from calling GetName on a
        // dead object.
        lua_pushfstring(L, "%s (destroyed)", h->type->name.c_str());
    } else if (h->kind == Storage::Weak) {
        lua_pushfstring(L, "%s (%s)", WeakOf(h)->object->GetName().c_str(), h->type->name.c_str());
    } else {
        lua_pushfstring(L, "%s: %p", h->type->name.c_str(), h->ptr);
    }
    return 1;
}

// Serves as __index once a class has a property. Upvalue 1 is the members table, where a light
// userdata marks a PropertyEntry and any other value is a plain member.
int IndexWithProperties(lua_State* L) {
    // The key is copied because lua_rawget replaces it with the result.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        auto* e = static_cast<PropertyEntry*>(lua_touserdata(L, -1));
        // Brings the stack back to object and key, the layout the getter expects.
        lua_settop(L, 2);
        if (!e->get) return luaL_error(L, "property '%s' of %s is write-only", lua_tostring(L, 2), TypeNameOf(L, 1));
        return e->get(L);
    }
    // Returns the plain member, or nil for an unknown name.
    return 1;
}

// Scripts cannot add fields to host objects: a key that is not a property raises an error.
int NewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        auto* e = static_cast<PropertyEntry*>(lua_touserdata(L, -1));
        lua_settop(L, 3);
        if (e->set) return e->set(L);
        return luaL_error(L, "property '%s' of %s is read-only", lua_tostring(L, 2), TypeNameOf(L, 1));
    }
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
    return luaL_error(L, "%s has no property '%s'", TypeNameOf(L, 1), key);
}

// Lua calls this only for keys absent from the class table itself. Static properties come next,
// then the base class table.
int StaticIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        auto* e = static_cast<PropertyEntry*>(lua_touserdata(L, -1));
        lua_settop(L, 2);
        if (!e->get) return luaL_error(L, "static property '%s' is write-only", lua_tostring(L, 2));
        return e->get(L);
    }
    lua_settop(L, 2);
    if (lua_getmetatable(L, 1) && lua_getfield(L, -1, "__base") == LUA_TTABLE) {
        lua_pushvalue(L, 2);
        // A non-raw lookup, so a miss in the base runs the base's own StaticIndex and the search
        // climbs the whole chain.
        lua_gettable(L, -2);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

int StaticNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        auto* e = static_cast<PropertyEntry*>(lua_touserdata(L, -1));
        lua_settop(L, 3);
        if (e->set) return e->set(L);
        return luaL_error(L, "static property '%s' is read-only", lua_tostring(L, 2));
    }
    lua_settop(L, 3);
    // Other keys are stored in the class table itself, so scripts can extend a class. A raw write
    // is needed, as a normal one would call this function again.
    lua_rawset(L, 1);
    return 0;
}

int ClassCall(lua_State* L) {
    if (lua_getfield(L, 1, "New") != LUA_TFUNCTION) return luaL_error(L, "this class has no constructor");
    // Puts New in the place of the class table. For Vec(1, 2) the stack goes from class, 1, 2 to
    // New, 1, 2, and the call takes 3 - 1 = 2 arguments.
    lua_replace(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Nil, a missing argument and false count as not alive; values that are not host objects, such as
// numbers or tables, count as alive.
int IsAlive(lua_State* L) {
    if (lua_isnoneornil(L, 1) || (lua_type(L, 1) == LUA_TBOOLEAN && !lua_toboolean(L, 1))) {
        lua_pushboolean(L, 0);
    } else if (Header* h = ToHeader(L, 1)) {
        lua_pushboolean(L, h->type != &kCollectedType && Alive(h));
    } else {
        lua_pushboolean(L, 1);
    }
    return 1;
}

// Sits in front of the callable in the same userdata. The padding makes the header two pointers
// long, so with 8-byte pointers the callable starts at offset 16.
struct CallableHeader {
    void (*destroy)(void*);
    void* pad;
};

int GcCallable(lua_State* L) {
    auto* h = static_cast<CallableHeader*>(lua_touserdata(L, 1));
    if (h && h->destroy) {
        h->destroy(h + 1);
        h->destroy = nullptr;
    }
    return 0;
}

} // namespace

int PushCallableHolder(lua_State* L, void* (*make)(void*, const void*), void (*destroy)(void*), size_t size,
                       const void* source) {
    auto* h = static_cast<CallableHeader*>(lua_newuserdata(L, sizeof(CallableHeader) + size));
    // Stays null until make has returned, so a callable whose construction threw is never
    // destroyed.
    h->destroy = nullptr;
    make(h + 1, source);
    h->destroy = destroy;
    // Creates the metatable the first time in each state and just pushes the existing one
    // afterwards.
    if (luaL_newmetatable(L, "luabind.callable")) {
        lua_pushcfunction(L, &GcCallable);
        lua_setfield(L, -2, "__gc");
        // Makes getmetatable return false and setmetatable fail, which keeps scripts away from the
        // finalizer.
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
    }
    // __gc has to be in the metatable by now: Lua marks a value for finalization at the moment the
    // metatable is set.
    lua_setmetatable(L, -2);
    return 1;
}

void* CallableStorage(void* holder) { return static_cast<CallableHeader*>(holder) + 1; }

// May run on any thread, so it does not touch Lua: the reference is queued and Tick frees it. Once
// the state is closed there is no registry left to release it from.
RefSlot::~RefSlot() {
    if (ref == LUA_NOREF || ref == LUA_REFNIL || !link) return;
    std::lock_guard lock(link->mutex);
    if (link->open) link->pending.push_back(ref);
}

} // namespace detail

// ---- State ------------------------------------------------------------------------------------

using namespace detail;

State::State() {
    L_ = luaL_newstate();
    if (!L_) throw LuaError("cannot create a Lua state");
    *static_cast<State**>(lua_getextraspace(L_)) = this;
    // Shared with the references, so one that outlives the State can still find out that it is
    // closed.
    link_ = std::make_shared<StateLink>();
    link_->main = L_;
    link_->state = this;
    luaL_openlibs(L_);

    // The identity cache: host object address -> its Lua value (weak values).
    lua_newtable(L_);
    lua_createtable(L_, 0, 1);
    // Weak values let the collector take a handle that no script holds; the cache alone does not
    // keep it alive.
    lua_pushstring(L_, "v");
    lua_setfield(L_, -2, "__mode");
    lua_setmetatable(L_, -2);
    cacheRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);

    lua_register(L_, "IsAlive", &IsAlive);

    // The host loader searcher, right after package.preload.
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "searchers");
    int n = static_cast<int>(lua_rawlen(L_, -1));
    // Moves the entries up from the end so that none is overwritten. With four searchers, 4 goes
    // to 5, 3 to 4 and 2 to 3, which frees slot 2.
    for (int i = n; i >= 2; --i) {
        lua_rawgeti(L_, -1, i);
        lua_rawseti(L_, -2, i + 1);
    }
    lua_pushcfunction(L_, &Searcher);
    lua_rawseti(L_, -2, 2);
    lua_pop(L_, 2);
}

State::~State() {
    if (IsRunning()) return;  // destroyed from inside one of its own calls: leave the state open
    Close();
}

// Level 0 of the call stack exists only while some function is running on the main thread.
bool State::IsRunning() const {
    lua_Debug ar;
    return L_ && lua_getstack(L_, 0, &ar) != 0;
}

void State::Close() {
    if (!L_) return;
    if (IsRunning()) throw LuaError("the Lua state cannot be closed while it runs");
    {
        // Closing the link first stops finalizers run by lua_close from queueing references. The
        // lock must be released before lua_close, because those RefSlot destructors take the same
        // mutex.
        std::lock_guard lock(link_->mutex);
        link_->open = false;
        link_->pending.clear();
    }
    link_->main = nullptr;
    lua_State* L = L_;
    lua_close(L);
    L_ = nullptr;
}

namespace {
// Follows the package.searchers protocol: a loader function plus an extra value when found, or a
// text saying why not. A return of -1 signals an error with its message on the stack.
int SearcherBody(lua_State* L) {
    State& s = State::From(L);
    std::string name = Stack<std::string>::Get(L, 1);
    for (const auto& loader : s.Loaders()) {
        // The loader may change the chunk name, so each one starts from a fresh copy of the module
        // name.
        std::string chunk = name;
        std::optional<std::string> source = loader(chunk);
        if (!source) continue;
        // A source that does not compile ends the search with an error instead of letting a later
        // loader answer.
        if (luaL_loadbuffer(L, source->data(), source->size(), chunk.c_str()) != LUA_OK) {
            lua_pushfstring(L, "error loading module '%s':\n\t%s", chunk.c_str(), lua_tostring(L, -1));
            return -1;
        }
        Stack<std::string>::Push(L, chunk);
        return 2;
    }
    if (s.Loaders().empty()) lua_pushliteral(L, "");
    else lua_pushfstring(L, "\n\tno host file '%s'", name.c_str());
    return 1;
}
} // namespace

int State::Searcher(lua_State* L) { return Guarded<&SearcherBody>(L); }

void State::AddLoader(Loader loader) { loaders_.push_back(std::move(loader)); }

// The opener is run by the first require of that name, not here.
void State::AddBuiltinModule(const std::string& name, lua_CFunction opener) {
    StackGuard guard(L_);
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "preload");
    lua_pushcfunction(L_, opener);
    lua_setfield(L_, -2, name.c_str());
}

LuaFunction State::Load(std::string_view code, const std::string& chunkName, const LuaTable& env) {
    if (!L_) throw LuaError("the Lua state is closed");
    StackGuard guard(L_);
    if (luaL_loadbuffer(L_, code.data(), code.size(), chunkName.c_str()) != LUA_OK)
        throw LuaError(lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "syntax error");
    if (!env.IsNil()) {
        env.Push(L_);
        // The first upvalue of a loaded chunk is _ENV, so this replaces its globals. When there is
        // no upvalue, lua_setupvalue pops nothing and the table has to be removed by hand.
        if (!lua_setupvalue(L_, -2, 1)) lua_pop(L_, 1);
    }
    return LuaFunction::FromStack(L_, -1);
}

std::vector<LuaRef> State::DoString(std::string_view code, const std::string& chunkName, const LuaTable& env) {
    if (!L_) throw LuaError("the Lua state is closed");
    StackGuard guard(L_);
    int base = PushMessageHandler(L_);
    if (luaL_loadbuffer(L_, code.data(), code.size(), chunkName.c_str()) != LUA_OK)
        throw LuaError(lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "syntax error");
    if (!env.IsNil()) {
        env.Push(L_);
        if (!lua_setupvalue(L_, -2, 1)) lua_pop(L_, 1);
    }
    ProtectedCall(L_, base, 0);
    std::vector<LuaRef> results;
    // The handler sits at `base`, so the results start one above it. References are taken before
    // the guard clears the stack.
    for (int i = base + 1; i <= lua_gettop(L_); ++i) results.push_back(LuaRef::FromStack(L_, i));
    return results;
}

void State::Tick() {
    if (!L_) return;
    std::vector<int> pending;
    {
        std::lock_guard lock(link_->mutex);
        // The swap keeps the lock short, so threads dropping references do not wait while the
        // registry is updated.
        pending.swap(link_->pending);
    }
    for (int r : pending) luaL_unref(L_, LUA_REGISTRYINDEX, r);

    // Let go of destroyed engine objects: their handles stay (and read as destroyed), the
    // memory the weak handle kept is released, and the cache forgets them.
    StackGuard guard(L_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, cacheRef_);
    lua_pushnil(L_);
    // Setting an existing field to nil is allowed during lua_next; adding a new key would not be.
    while (lua_next(L_, -2)) {
        Header* h = ToHeader(L_, -1);
        if (h && h->kind == Storage::Weak && h->type != &kCollectedType && !WeakAlive(h)) {
            WeakOf(h)->weak.reset();
            lua_pushvalue(L_, -2);
            lua_pushnil(L_);
            // The stack is cache, key, value, key, nil, so the cache is at -5.
            lua_rawset(L_, -5);
        }
        // Pops the value and keeps the key, which the next lua_next call needs.
        lua_pop(L_, 1);
    }
    lua_gc(L_, LUA_GCSTEP, 0);
}

size_t State::PendingReleases() const {
    std::lock_guard lock(link_->mutex);
    return link_->pending.size();
}

LuaTable State::Globals() const {
    StackGuard guard(L_);
    lua_pushglobaltable(L_);
    return LuaTable::FromStack(L_, -1);
}

LuaTable State::NewTable() const {
    StackGuard guard(L_);
    lua_newtable(L_);
    return LuaTable::FromStack(L_, -1);
}

LuaRef State::GetPath(std::string_view path) const { return Globals().GetPath(path); }

// ---- class registration -------------------------------------------------------------------------

ClassSlot& State::OpenClass(TypeInfo& type, const char* name) {
    // Slots are indexed by type id. Opening id 5 with 3 slots present grows the list to 6.
    if (type.id >= classes_.size()) classes_.resize(type.id + 1);
    ClassSlot& slot = classes_[type.id];
    if (slot.bound) return slot;
    // The Lua name replaces the C++ one only while that is still the default. TypeInfo is shared
    // between states, so the first binding decides the name used in messages.
    if (type.name == Demangle(type.cpp->name())) type.name = name;
    StackGuard guard(L_);

    lua_newtable(L_);  // members
    slot.members = luaL_ref(L_, LUA_REGISTRYINDEX);

    lua_createtable(L_, 0, 6);  // metatable
    lua_rawgeti(L_, LUA_REGISTRYINDEX, slot.members);
    // While the class has no properties, Lua looks members up directly in the table, without a C
    // call. AddProperty replaces this when it is needed.
    lua_setfield(L_, -2, "__index");
    lua_rawgeti(L_, LUA_REGISTRYINDEX, slot.members);
    lua_pushcclosure(L_, &NewIndex, 1);
    lua_setfield(L_, -2, "__newindex");
    lua_pushcfunction(L_, &GcUserdata);
    lua_setfield(L_, -2, "__gc");
    lua_pushcfunction(L_, &DefaultToString);
    lua_setfield(L_, -2, "__tostring");
    lua_pushstring(L_, name);
    lua_setfield(L_, -2, "__name");
    slot.metatable = luaL_ref(L_, LUA_REGISTRYINDEX);

    lua_newtable(L_);  // static properties
    // Static property entries live in their own table: stored in the class table they would be
    // found directly and StaticIndex would not run.
    slot.statics = luaL_ref(L_, LUA_REGISTRYINDEX);

    lua_newtable(L_);  // class table
    lua_createtable(L_, 0, 3);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, slot.statics);
    lua_pushcclosure(L_, &StaticIndex, 1);
    lua_setfield(L_, -2, "__index");
    lua_rawgeti(L_, LUA_REGISTRYINDEX, slot.statics);
    lua_pushcclosure(L_, &StaticNewIndex, 1);
    lua_setfield(L_, -2, "__newindex");
    lua_pushcfunction(L_, &ClassCall);
    lua_setfield(L_, -2, "__call");
    lua_setmetatable(L_, -2);
    // Both luaL_ref and lua_setglobal pop the table, so two copies are needed.
    lua_pushvalue(L_, -1);
    slot.classTable = luaL_ref(L_, LUA_REGISTRYINDEX);
    lua_setglobal(L_, name);

    slot.bound = true;
    // A newly bound class may be a closer match for dynamic types already resolved.
    dynamicTypes_.clear();
    return slot;
}

void State::PushTableOf(TableKind kind, uint32_t typeId) {
    if (kind == TableKind::Global) {
        lua_pushglobaltable(L_);
        return;
    }
    ClassSlot& slot = classes_.at(typeId);
    // Statics means the class table here; slot.statics holds only property entries.
    int ref = kind == TableKind::Members ? slot.members : kind == TableKind::Statics ? slot.classTable : slot.metatable;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, ref);
}

void State::InstallFunction(TableKind kind, uint32_t typeId, const char* name, OverloadSet& set) {
    StackGuard guard(L_);
    PushTableOf(kind, typeId);
    // A lone overload is called directly, with no matching step. Adding a second one runs this
    // again and replaces the function by the dispatcher.
    if (set.list.size() == 1) {
        lua_pushcfunction(L_, set.list.front().fn);
    } else {
        lua_pushlightuserdata(L_, &set);
        lua_pushcclosure(L_, &Dispatch, 1);
    }
    lua_setfield(L_, -2, name);
}

void State::AddFunction(TableKind kind, uint32_t typeId, const char* name, Overload o) {
    if (!L_) throw LuaError("the Lua state is closed");
    // The map owns each set by pointer, so its address stays valid for the closure that
    // InstallFunction creates.
    auto& set = overloads_[{static_cast<int>(kind), typeId, name}];
    if (!set) {
        set = std::make_unique<OverloadSet>();
        set->name = name;
    }
    if (set->inherited) {  // a class's own registration replaces what it inherited
        set->list.clear();
        set->inherited = false;
    }
    set->list.push_back(std::move(o));
    InstallFunction(kind, typeId, name, *set);
}

void State::AddProperty(TableKind kind, TypeInfo& type, const char* name, lua_CFunction get, lua_CFunction set) {
    ClassSlot* slot = FindClass(type);
    if (!slot) throw LuaError("class '" + type.name + "' is not bound");
    // Lua keeps a raw pointer to the entry, so entries are only appended. Registering a name again
    // points the table at the new entry and leaves the old one alive.
    properties_.push_back(std::make_unique<PropertyEntry>(PropertyEntry{get, set}));
    auto& order = kind == TableKind::Members ? slot->properties : slot->staticProperties;
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    StackGuard guard(L_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, kind == TableKind::Members ? slot->members : slot->statics);
    lua_pushlightuserdata(L_, properties_.back().get());
    lua_setfield(L_, -2, name);
    // The first property switches __index from the plain table to a function that can run getters.
    if (kind == TableKind::Members && !slot->hasProperties) {
        slot->hasProperties = true;
        lua_rawgeti(L_, LUA_REGISTRYINDEX, slot->metatable);
        lua_rawgeti(L_, LUA_REGISTRYINDEX, slot->members);
        lua_pushcclosure(L_, &IndexWithProperties, 1);
        lua_setfield(L_, -2, "__index");
    }
}

// Takes the value from the top of the stack and pops it.
void State::SetStaticValue(TypeInfo& type, const char* name) {
    ClassSlot* slot = FindClass(type);
    if (!slot) throw LuaError("class '" + type.name + "' is not bound");
    lua_rawgeti(L_, LUA_REGISTRYINDEX, slot->classTable);
    // Moves the class table below the value, the order lua_setfield needs.
    lua_insert(L_, -2);
    lua_setfield(L_, -2, name);
    lua_pop(L_, 1);
}

// Copies the base's members and metamethods as they are now, so later additions to the base do not
// reach the derived class. Bind the base completely before this call. Statics are looked up live
// instead.
void State::AddBaseClass(TypeInfo& derived, TypeInfo& base, CastFn cast) {
    ClassSlot* d = FindClass(derived);
    ClassSlot* b = FindClass(base);
    if (!d) throw LuaError("class '" + derived.name + "' is not bound");
    if (!b) throw LuaError("base class '" + base.name + "' must be bound before '" + derived.name + "'");
    AddBase(derived, base, cast);
    StackGuard guard(L_);

    // Members the derived class does not define itself, with their overload sets.
    auto copyTable = [&](int fromRef, int toRef, TableKind kind, bool skipInternal) {
        lua_rawgeti(L_, LUA_REGISTRYINDEX, fromRef);
        lua_rawgeti(L_, LUA_REGISTRYINDEX, toRef);
        lua_pushnil(L_);
        while (lua_next(L_, -3)) {
            bool isString = lua_type(L_, -2) == LUA_TSTRING;
            // Only real strings are converted: lua_tostring would change a number key in place and
            // confuse lua_next.
            std::string key = isString ? lua_tostring(L_, -2) : std::string();
            // These stay per class, as __index and __newindex work on the class's own members
            // table.
            bool internal = skipInternal && (key == "__index" || key == "__newindex" || key == "__gc" || key == "__name");
            lua_pushvalue(L_, -2);
            int existing = lua_rawget(L_, -4);
            // The default __tostring counts as absent, so a custom one from the base is inherited
            // over it.
            bool replaceable = existing == LUA_TNIL ||
                               (key == "__tostring" && lua_tocfunction(L_, -1) == &DefaultToString);
            lua_pop(L_, 1);
            if (isString && !internal && replaceable) {
                auto it = overloads_.find({static_cast<int>(kind), base.id, key});
                if (it != overloads_.end()) {
                    // A separate copy keeps overloads added to the derived class out of the base.
                    // The inherited flag makes its first own registration replace the list instead
                    // of extending it.
                    auto copy = std::make_unique<OverloadSet>(*it->second);
                    copy->inherited = true;
                    auto& mine = overloads_[{static_cast<int>(kind), derived.id, key}];
                    mine = std::move(copy);
                    // Drops the value and leaves the key for lua_next. InstallFunction keeps the
                    // stack height and writes to the derived table, not the one being traversed.
                    lua_pop(L_, 1);
                    InstallFunction(kind, derived.id, key.c_str(), *mine);
                    continue;
                }
                // Duplicates the key below the value, so the raw set uses up one copy and the
                // other continues the traversal. Property entries pass this way and are shared
                // with the base.
                lua_pushvalue(L_, -2);
                lua_insert(L_, -2);
                lua_rawset(L_, -4);
                continue;
            }
            lua_pop(L_, 1);
        }
        lua_pop(L_, 2);
    };
    copyTable(b->members, d->members, TableKind::Members, false);
    // Base properties come first and duplicates are dropped: x, y in the base and y, z in the
    // derived class give x, y, z.
    std::vector<std::string> order;
    for (const auto& p : b->properties)
        if (std::find(order.begin(), order.end(), p) == order.end()) order.push_back(p);
    for (const auto& p : d->properties)
        if (std::find(order.begin(), order.end(), p) == order.end()) order.push_back(p);
    d->properties = std::move(order);
    copyTable(b->metatable, d->metatable, TableKind::Meta, true);
    // __index was skipped by the copy, so inherited properties need a lookup function over the
    // derived class's own members table.
    if (b->hasProperties && !d->hasProperties) {
        d->hasProperties = true;
        lua_rawgeti(L_, LUA_REGISTRYINDEX, d->metatable);
        lua_rawgeti(L_, LUA_REGISTRYINDEX, d->members);
        lua_pushcclosure(L_, &IndexWithProperties, 1);
        lua_setfield(L_, -2, "__index");
        lua_pop(L_, 1);
    }
    // Statics fall back to the base class table.
    lua_rawgeti(L_, LUA_REGISTRYINDEX, d->classTable);
    lua_getmetatable(L_, -1);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, b->classTable);
    lua_setfield(L_, -2, "__base");
    lua_pop(L_, 2);
    dynamicTypes_.clear();
}

// A handle to a destroyed engine object still reports its class; other values and collected ones
// give nullptr.
const TypeInfo* State::ClassOf(int idx) const {
    Header* h = ToHeader(L_, idx);
    return h && h->type != &kCollectedType ? h->type : nullptr;
}

// Instance properties include those merged by AddBaseClass, while static ones are just the class's
// own.
std::vector<std::string> State::PropertyNames(const TypeInfo& type, bool statics) const {
    if (type.id >= classes_.size() || !classes_[type.id].bound) return {};
    return statics ? classes_[type.id].staticProperties : classes_[type.id].properties;
}

namespace {
// Reads the base classes from the compiler's type information (Itanium C++ ABI), so an unbound
// class resolves to its nearest bound ancestor. With several bases the search goes depth first in
// declaration order. A class without bases matches neither cast and gives nullptr.
const TypeInfo* WalkBound(State& s, const std::type_info& t) {
    if (const TypeInfo* ti = FindTypeInfo(t); ti && s.FindClass(*ti)) return ti;
    if (auto* si = dynamic_cast<const abi::__si_class_type_info*>(&t)) return WalkBound(s, *si->__base_type);
    if (auto* vmi = dynamic_cast<const abi::__vmi_class_type_info*>(&t)) {
        for (unsigned i = 0; i < vmi->__base_count; ++i)
            if (const TypeInfo* r = WalkBound(s, *vmi->__base_info[i].__base_type)) return r;
    }
    return nullptr;
}
} // namespace

const TypeInfo* State::ResolveDynamic(const std::type_info& dyn, const TypeInfo& fallback) {
    auto it = dynamicTypes_.find(&dyn);
    const TypeInfo* found;
    if (it != dynamicTypes_.end()) {
        found = it->second;
    } else {
        found = WalkBound(*this, dyn);
        // A failed search is stored as nullptr too, so the walk is not repeated for each push of
        // such a type.
        dynamicTypes_.emplace(&dyn, found);
    }
    // The class found may have no registered link to the static type; the static type is then
    // used, since casts between them would fail.
    return found && found->ancestors.test(fallback.id) ? found : &fallback;
}

} // namespace luabind
