/*
 * Keeps Lua values reachable from C++ by storing them in the registry and holding the slot number
 * in a shared RefSlot. Table and function references add type checks on top of the same slot;
 * their operations push the value onto the main thread's stack and work there under a StackGuard.
 * Any copies simple values out and falls back on a reference for the rest. Failures found here are
 * thrown as LuaError.
 */
#include "luabind/Ref.h"

#include <cmath>
#include <cstring>

#include "luabind/State.h"

namespace luabind {

using namespace detail;

LuaRef LuaRef::FromStack(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    LuaRef r;
    if (t == LUA_TNONE || t == LUA_TNIL) return r;
    // Types with an address of their own get an identity; numbers, strings, booleans and light
    // userdata keep null and are compared by value.
    const void* id = (t == LUA_TTABLE || t == LUA_TFUNCTION || t == LUA_TUSERDATA || t == LUA_TTHREAD)
                         ? lua_topointer(L, idx)
                         : nullptr;
    // The slot object exists before the registry entry, so a failed allocation here leaves no
    // entry behind.
    auto slot = std::make_shared<RefSlot>(State::From(L).Link(), LUA_NOREF, t, id);
    // luaL_ref pops what it stores, so a copy is pushed and the caller's value stays at idx.
    lua_pushvalue(L, idx);
    slot->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    r.slot_ = std::move(slot);
    return r;
}

void LuaRef::Push(lua_State* L) const {
    if (!slot_) {
        lua_pushnil(L);
        return;
    }
    if (!slot_->link->main) throw LuaError("the Lua state of this reference is closed");
    // A slot number has meaning only in its own registry; in another state the same number could
    // name an unrelated value.
    if (State::From(L).Link().get() != slot_->link.get()) throw LuaError("the reference belongs to another Lua state");
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
}

void LuaRef::ThrowUnusable() const {
    if (!slot_) throw LuaError("empty Lua reference");
    throw LuaError("the Lua state of this reference is closed");
}

bool LuaRef::IsValid() const { return slot_ && slot_->link->main; }

LuaTable LuaRef::AsTable() const { return LuaTable::FromRef(*this); }
LuaFunction LuaRef::AsFunction() const { return LuaFunction::FromRef(*this); }

bool operator==(const LuaRef& a, const LuaRef& b) {
    if (a.IsNil() || b.IsNil()) return a.IsNil() == b.IsNil();
    if (a.Link() != b.Link() || a.Type() != b.Type()) return false;
    // The registry keeps both objects alive while the state is open, so equal addresses mean the
    // same object and no Lua stack is needed.
    if (a.slot_->identity || b.slot_->identity) return a.slot_->identity == b.slot_->identity;
    if (a.slot_ == b.slot_) return true;
    // Plain values in different slots reach this point. Raw equality calls no __eq and treats the
    // integer 1 and the float 1.0 as equal.
    lua_State* L = a.MainThread();
    StackGuard guard(L);
    a.Push(L);
    b.Push(L);
    return lua_rawequal(L, -1, -2) != 0;
}

// ---- LuaTable ---------------------------------------------------------------------------------

LuaTable LuaTable::FromStack(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) throw LuaError(std::string("table expected, got ") + TypeNameOf(L, idx));
    LuaTable t;
    static_cast<LuaRef&>(t) = LuaRef::FromStack(L, idx);
    return t;
}

LuaTable LuaTable::FromRef(const LuaRef& r) {
    if (!r.IsNil() && !r.IsTable()) throw LuaError("table expected");
    LuaTable t;
    static_cast<LuaRef&>(t) = r;
    return t;
}

LuaRef LuaTable::GetPath(std::string_view path) const {
    lua_State* L = MainThread();
    StackGuard guard(L);
    Push(L);
    // Takes one key per step: for "A.B" the first part is "A" and start becomes 2, then "B" is the
    // last part and the loop ends. Each part is looked up as a string, so "list.1" does not ask
    // for the integer key 1.
    size_t start = 0;
    while (true) {
        size_t dot = path.find('.', start);
        std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Checked before each lookup, so a missing step in the middle gives an empty reference
        // instead of a Lua error from indexing nil.
        if (!lua_istable(L, -1)) return LuaRef();
        lua_pushlstring(L, part.data(), part.size());
        lua_gettable(L, -2);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return LuaRef::FromStack(L, -1);
}

size_t LuaTable::Length() const {
    lua_State* L = MainThread();
    StackGuard guard(L);
    Push(L);
    return lua_rawlen(L, -1);
}

void LuaTable::ForEach(const std::function<void(const LuaRef&, const LuaRef&)>& fn) const {
    lua_State* L = MainThread();
    // The pairs are collected first because adding keys during a lua_next traversal is undefined.
    // fn may therefore change the table, and still receives the pairs as they were before its
    // first call.
    std::vector<std::pair<LuaRef, LuaRef>> pairs;
    {
        StackGuard guard(L);
        Push(L);
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            pairs.emplace_back(LuaRef::FromStack(L, -2), LuaRef::FromStack(L, -1));
            lua_pop(L, 1);
        }
    }
    for (const auto& [k, v] : pairs) fn(k, v);
}

std::vector<LuaRef> LuaTable::Keys() const {
    std::vector<LuaRef> keys;
    lua_State* L = MainThread();
    StackGuard guard(L);
    Push(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        // Dropping the value leaves the key on top, where the next lua_next expects it.
        lua_pop(L, 1);
        keys.push_back(LuaRef::FromStack(L, -1));
    }
    return keys;
}

std::vector<int64_t> LuaTable::IntegerKeys() const {
    std::vector<int64_t> keys;
    lua_State* L = MainThread();
    StackGuard guard(L);
    Push(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        lua_pop(L, 1);
        // The test looks at the stored type, so the string key "1" is skipped, while a key written
        // as 2.0 was already turned into the integer 2 by Lua.
        if (lua_isinteger(L, -1)) keys.push_back(lua_tointeger(L, -1));
    }
    return keys;
}

namespace {
std::string PlainText(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
    case LUA_TSTRING:
    case LUA_TNUMBER: {
        size_t n;
        // lua_tolstring turns a number into a string in place, and doing that to a key would
        // confuse lua_next, so the conversion works on a copy.
        lua_pushvalue(L, idx);
        const char* s = lua_tolstring(L, -1, &n);
        std::string out(s, n);
        lua_pop(L, 1);
        return out;
    }
    case LUA_TBOOLEAN:
        return lua_toboolean(L, idx) ? "true" : "false";
    case LUA_TNIL:
        return "nil";
    default:
        return TypeNameOf(L, idx);
    }
}
} // namespace

std::vector<std::pair<std::string, std::string>> LuaTable::StringPairs() const {
    std::vector<std::pair<std::string, std::string>> out;
    lua_State* L = MainThread();
    StackGuard guard(L);
    Push(L);
    int t = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, t)) {
        out.emplace_back(PlainText(L, -2), PlainText(L, -1));
        lua_pop(L, 1);
    }
    return out;
}

// ---- LuaFunction ------------------------------------------------------------------------------

LuaFunction LuaFunction::FromStack(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TFUNCTION) throw LuaError(std::string("function expected, got ") + TypeNameOf(L, idx));
    LuaFunction f;
    static_cast<LuaRef&>(f) = LuaRef::FromStack(L, idx);
    return f;
}

LuaFunction LuaFunction::FromRef(const LuaRef& r) {
    if (!r.IsNil() && !r.IsFunction()) throw LuaError("function expected");
    LuaFunction f;
    static_cast<LuaRef&>(f) = r;
    return f;
}

std::vector<LuaRef> LuaFunction::CallArray(const std::vector<Any>& args) const {
    lua_State* L = MainThread();
    StackGuard guard(L);
    int base = PushMessageHandler(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
    for (const auto& a : args) a.Push(L);
    ProtectedCall(L, base, static_cast<int>(args.size()));
    std::vector<LuaRef> out;
    // The results are read from right above base, whatever their number: with base 1 and two
    // results, these are indices 2 and 3.
    for (int i = base + 1; i <= lua_gettop(L); ++i) out.push_back(LuaRef::FromStack(L, i));
    return out;
}

// ---- Any --------------------------------------------------------------------------------------

Any Any::FromStack(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL:
        return Any();
    case LUA_TBOOLEAN:
        return Any(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER:
        // Tested before the float case so that 3 stays an int64_t and 3.0 becomes a double.
        if (lua_isinteger(L, idx)) return Any(static_cast<int64_t>(lua_tointeger(L, idx)));
        return Any(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING: {
        size_t n;
        const char* s = lua_tolstring(L, idx, &n);
        return Any(std::string(s, n));
    }
    default:
        return Any(LuaRef::FromStack(L, idx));
    }
}

void Any::Push(lua_State* L) const {
    std::visit(
        [L](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) lua_pushnil(L);
            else if constexpr (std::is_same_v<V, bool>) lua_pushboolean(L, v);
            else if constexpr (std::is_same_v<V, int64_t>) lua_pushinteger(L, v);
            else if constexpr (std::is_same_v<V, double>) lua_pushnumber(L, v);
            else if constexpr (std::is_same_v<V, std::string>) lua_pushlstring(L, v.data(), v.size());
            else if constexpr (std::is_same_v<V, LuaRef>) v.Push(L);
            else v->Push(L);
        },
        v_);
}

bool Any::IsNil() const {
    if (std::holds_alternative<std::monostate>(v_)) return true;
    if (auto* r = std::get_if<LuaRef>(&v_)) return r->IsNil();
    return false;
}

int64_t Any::AsInteger() const {
    if (auto* i = std::get_if<int64_t>(&v_)) return *i;
    if (auto* d = std::get_if<double>(&v_)) {
        // Converting NaN, an infinity or a number beyond int64_t is undefined behaviour.
        if (!std::isfinite(*d) || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0)
            throw LuaError("number has no integer representation");
        // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<int64_t>(*d);
    }
    throw LuaError("value is not a number");
}

double Any::AsNumber() const {
    if (auto* i = std::get_if<int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    throw LuaError("value is not a number");
}

// Numbers are not converted. The returned reference points into this Any, so it lasts only until
// the value is changed or destroyed.
const std::string& Any::AsString() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    throw LuaError("value is not a string");
}

const LuaRef& Any::AsRef() const {
    if (auto* r = std::get_if<LuaRef>(&v_)) return *r;
    throw LuaError("value is not a Lua reference");
}

} // namespace luabind
