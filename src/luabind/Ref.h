#pragma once
// Host-side references to Lua values: LuaRef (any value), LuaTable, LuaFunction, and Any (a
// value passed between host and scripts: none, boolean, number, string, or a reference).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "luabind/Core.h"

namespace luabind {

class LuaTable;
class LuaFunction;
class Any;

namespace detail {

// What references share with their state: the queue of registry slots to release. References
// may be dropped on any thread; the state's Tick releases the queued slots on the main thread.
struct StateLink {
    std::mutex mutex;
    std::vector<int> pending;   // registry slots waiting for release (guarded by mutex)
    bool open = true;           // guarded by mutex
    lua_State* main = nullptr;  // the main thread of the state; main thread only
    State* state = nullptr;
    bool callTracebacks = false;  // LuaFunction::Call records tracebacks (State::SetCallTracebacks)
};

struct RefSlot {
    std::shared_ptr<StateLink> link;
    int ref = LUA_NOREF;
    int type = LUA_TNIL;
    const void* identity = nullptr;  // lua_topointer of tables, functions, userdata
    RefSlot(std::shared_ptr<StateLink> l, int r, int t, const void* id)
        : link(std::move(l)), ref(r), type(t), identity(id) {}
    RefSlot(const RefSlot&) = delete;
    RefSlot& operator=(const RefSlot&) = delete;
    ~RefSlot();
};

} // namespace detail

// A reference to a Lua value held in the registry of its state. Copies share one registry slot;
// the slot is released by the state's Tick after the last copy is dropped (on any thread).
// Use on the main thread only, except for copying, comparing and dropping.
class LuaRef {
public:
    LuaRef() = default;
    LuaRef(std::nullptr_t) {}

    // A reference to the value at `idx` of L's stack.
    static LuaRef FromStack(lua_State* L, int idx);

    // Pushes the value onto L (a thread of the same state); nil for an empty reference.
    // Throws LuaError when the state is closed or L belongs to another state.
    void Push(lua_State* L) const;

    // The Lua type (LUA_TNIL, LUA_TTABLE...), LUA_TNIL for an empty reference.
    int Type() const { return slot_ ? slot_->type : LUA_TNIL; }
    bool IsNil() const { return Type() == LUA_TNIL; }
    bool IsTable() const { return Type() == LUA_TTABLE; }
    bool IsFunction() const { return Type() == LUA_TFUNCTION; }
    explicit operator bool() const { return !IsNil(); }

    // Drops this reference (the registry slot is released by the next Tick once no copy is left).
    void Reset() { slot_.reset(); }

    // The value converted to T (LuaError when it does not convert).
    template <class T> T As() const;
    // Whether the value converts to T (the overload test: a bound class or one of its bases...).
    template <class T> bool Is() const;
    LuaTable AsTable() const;
    LuaFunction AsFunction() const;

    // The main thread of the state the value lives in (LuaError when closed or empty).
    lua_State* MainThread() const {
        if (!slot_ || !slot_->link->main) ThrowUnusable();
        return slot_->link->main;
    }
    // True when the reference's state is still open.
    bool IsValid() const;

    // Identity: the same table, function or userdata (or the same slot for other values).
    const void* Identity() const { return slot_ ? (slot_->identity ? slot_->identity : slot_.get()) : nullptr; }
    const detail::StateLink* Link() const { return slot_ ? slot_->link.get() : nullptr; }
    friend bool operator==(const LuaRef& a, const LuaRef& b);

protected:
    [[noreturn]] void ThrowUnusable() const;
    std::shared_ptr<const detail::RefSlot> slot_;
};

// A reference to a Lua table.
class LuaTable : public LuaRef {
public:
    LuaTable() = default;
    // The table at `idx` (LuaError if it is not a table).
    static LuaTable FromStack(lua_State* L, int idx);
    static LuaTable FromRef(const LuaRef& r);

    // t[key] converted to T; std::optional<T> gives nullopt for nil or a value that does not convert.
    template <class T, class K> T Get(const K& key) const;
    LuaRef GetRef(std::string_view key) const { return Get<LuaRef>(key); }
    template <class K, class V> void Set(const K& key, const V& value) const;
    // The value at the end of a dotted path ("ScenesType.TownScenes"); nil when a step is missing.
    LuaRef GetPath(std::string_view path) const;
    // Raw length (the border of the array part).
    size_t Length() const;
    // Every key, in traversal order.
    std::vector<LuaRef> Keys() const;
    // Every integer key (other keys skipped), in traversal order.
    std::vector<int64_t> IntegerKeys() const;
    // Calls fn(key, value) for each pair.
    void ForEach(const std::function<void(const LuaRef& key, const LuaRef& value)>& fn) const;
    // Each pair with key and value as strings (tostring rules; tables and functions by type name).
    std::vector<std::pair<std::string, std::string>> StringPairs() const;
};

// A reference to a Lua function (or any callable value).
class LuaFunction : public LuaRef {
public:
    LuaFunction() = default;
    static LuaFunction FromStack(lua_State* L, int idx);
    static LuaFunction FromRef(const LuaRef& r);

    // Calls the function with `args` in order on the state's main thread. R: void, a type to
    // convert the first result to, std::tuple<...> for several results, or std::vector<LuaRef>
    // for all of them. A Lua error is thrown as LuaError with the Lua message (which holds the
    // script position); the traceback too when State::SetCallTracebacks(true) is on, since
    // recording it costs every call its message handler.
    template <class R = void, class... A> R Call(const A&... args) const;
    // Calls with an array of arguments; every result comes back; errors carry the traceback.
    std::vector<LuaRef> CallArray(const std::vector<Any>& args) const;
};

// A value travelling between host and scripts: none, boolean, integer, number, string, or a
// reference to any other Lua value; or a host value of a bound type (pushed on use).
class Any {
public:
    Any() = default;
    Any(std::nullptr_t) {}
    Any(bool v) : v_(v) {}
    template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    Any(I v) : v_(static_cast<int64_t>(v)) {}
    template <class F, std::enable_if_t<std::is_floating_point_v<F>, int> = 0>
    Any(F v) : v_(static_cast<double>(v)) {}
    Any(const char* s) : v_(std::string(s)) {}
    Any(std::string s) : v_(std::move(s)) {}
    Any(std::string_view s) : v_(std::string(s)) {}
    Any(LuaRef r) : v_(std::move(r)) {}
    Any(LuaTable r) : v_(static_cast<LuaRef>(std::move(r))) {}
    Any(LuaFunction r) : v_(static_cast<LuaRef>(std::move(r))) {}
    // Any host value of a bound type (engine object handles, shared objects, value types...).
    template <class T> static Any Host(T value);

    static Any FromStack(lua_State* L, int idx);
    void Push(lua_State* L) const;

    bool IsNil() const;
    bool IsBool() const { return std::holds_alternative<bool>(v_); }
    bool IsInteger() const { return std::holds_alternative<int64_t>(v_); }
    bool IsNumber() const { return IsInteger() || std::holds_alternative<double>(v_); }
    bool IsString() const { return std::holds_alternative<std::string>(v_); }
    bool IsRef() const { return std::holds_alternative<LuaRef>(v_); }
    bool AsBool() const { return IsBool() ? std::get<bool>(v_) : !IsNil(); }
    int64_t AsInteger() const;
    double AsNumber() const;
    const std::string& AsString() const;
    const LuaRef& AsRef() const;
    // The value converted to T through the Lua conversions (needs the state of a reference, or
    // works without one for plain values).
    template <class T> T As() const;

private:
    struct Pusher {
        virtual ~Pusher() = default;
        virtual void Push(lua_State* L) const = 0;
    };
    template <class T> struct HostValue;
    std::variant<std::monostate, bool, int64_t, double, std::string, LuaRef, std::shared_ptr<const Pusher>> v_;
};

} // namespace luabind
