#pragma once
// The Lua state of the binding layer: standard libraries, the host-type machinery, chunks,
// custom loaders, built-in modules, global access and the maintenance tick.
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "luabind/Function.h"

namespace luabind {

template <class T>
class Class;

namespace detail {
// A property: getter and setter trampolines (either may be null), called with the object (or
// class table) at 1, the key at 2 and, for the setter, the value at 3.
struct PropertyEntry {
    lua_CFunction get = nullptr;
    lua_CFunction set = nullptr;
};
// Per-state registration of one bound class.
struct ClassSlot {
    int metatable = LUA_NOREF;    // metatable of the class's userdata
    int members = LUA_NOREF;      // methods and properties (light userdata PropertyEntry*)
    int classTable = LUA_NOREF;   // the global table: statics, enums, constructor
    int statics = LUA_NOREF;      // static properties (light userdata PropertyEntry*)
    bool hasProperties = false;
    bool bound = false;
    std::vector<std::string> properties;        // instance properties, inherited first, in binding order
    std::vector<std::string> staticProperties;  // static properties, in binding order
};
enum class TableKind { Members, Statics, Meta, Global };
} // namespace detail

class State {
public:
    // A new Lua state with the standard libraries and the global IsAlive(value).
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The main thread.
    lua_State* L() const { return L_; }
    bool IsOpen() const { return L_ != nullptr; }
    // Closes the Lua state; references taken from it become stale (using one throws LuaError).
    // Refused with LuaError while Lua code of this state runs (a script cannot close the state
    // under its own feet: close it after the call returns, e.g. on the next frame).
    void Close();
    // True while Lua code of this state runs (the host is inside a call into it).
    bool IsRunning() const;
    // The State a Lua thread belongs to.
    static State& From(lua_State* L) { return **static_cast<State**>(lua_getextraspace(L)); }

    // Runs `code` with chunk name `chunkName` in the global environment (or in `env`, when given);
    // every result comes back. A syntax or run-time error is thrown as LuaError.
    std::vector<LuaRef> DoString(std::string_view code, const std::string& chunkName = "",
                                 const LuaTable& env = {});
    // Compiles `code` without running it.
    LuaFunction Load(std::string_view code, const std::string& chunkName = "", const LuaTable& env = {});

    // A custom loader: given the required module name (which it may change; the final name is
    // the chunk name), returns the module's source or nullopt when it does not have it.
    // `require` asks the loaders, in the order added, after package.preload and before the
    // default search of package.path.
    using Loader = std::function<std::optional<std::string>(std::string& moduleName)>;
    void AddLoader(Loader loader);
    const std::vector<Loader>& Loaders() const { return loaders_; }
    // `require(name)` runs `opener` once and returns its result.
    void AddBuiltinModule(const std::string& name, lua_CFunction opener);

    // Maintenance, on the main thread: releases the registry slots of references dropped since
    // the last tick (on any thread), lets go of engine objects that were destroyed, and runs a
    // garbage-collection step.
    void Tick();
    // Whether LuaFunction::Call records the traceback of a Lua error (off: the message alone,
    // which keeps host-to-script calls at the cost of a plain lua_pcall). DoString, Load'ed
    // chunks run by DoString and LuaFunction::CallArray always record it.
    void SetCallTracebacks(bool on) { link_->callTracebacks = on; }
    // Registry slots waiting for the next Tick.
    size_t PendingReleases() const;

    LuaTable Globals() const;
    LuaTable NewTable() const;
    // The value at a dotted path from the global table ("ScenesType.TownScenes").
    LuaRef GetPath(std::string_view path) const;
    // The global `name` converted to T.
    template <class T>
    T Get(const char* name) const {
        detail::StackGuard guard(L_);
        lua_getglobal(L_, name);
        return detail::ResultAs<T>(L_, -1);
    }
    template <class T>
    void Set(const char* name, const T& value) {
        detail::StackGuard guard(L_);
        luabind::Push(L_, value);
        lua_setglobal(L_, name);
    }

    // Binds (or reopens) the class T under the global `name`. See luabind/Luabind.h.
    template <class T>
    Class<T> Bind(const char* name);
    // A global function; binding a second function under the same name makes an overload.
    template <auto F>
    State& Function(const char* name) {
        AddFunction(detail::TableKind::Global, 0, name, detail::MakeOverload<F>());
        return *this;
    }
    // A global table of numbers.
    template <class E>
    State& Enum(const char* name, std::initializer_list<std::pair<const char*, E>> values) {
        detail::StackGuard guard(L_);
        PushEnumTable(values);
        lua_setglobal(L_, name);
        return *this;
    }

    // The bound class of the userdata at `idx` (nullptr for other values) and its name.
    const detail::TypeInfo* ClassOf(int idx) const;
    // Names of the properties of a bound class (see Class<T>::PropertyNames).
    std::vector<std::string> PropertyNames(const detail::TypeInfo& type, bool statics) const;

    // ---- used by Class<T> ----
    detail::ClassSlot& OpenClass(detail::TypeInfo& type, const char* name);
    detail::ClassSlot* FindClass(const detail::TypeInfo& type) {
        return type.id < classes_.size() && classes_[type.id].bound ? &classes_[type.id] : nullptr;
    }
    void AddFunction(detail::TableKind kind, uint32_t typeId, const char* name, detail::Overload o);
    void AddProperty(detail::TableKind kind, detail::TypeInfo& type, const char* name, lua_CFunction get,
                     lua_CFunction set);
    void AddBaseClass(detail::TypeInfo& derived, detail::TypeInfo& base, detail::CastFn cast);
    // Sets classTable[name] to the value at the top of the stack (popped).
    void SetStaticValue(detail::TypeInfo& type, const char* name);
    template <class E>
    void PushEnumTable(std::initializer_list<std::pair<const char*, E>> values) {
        lua_createtable(L_, 0, static_cast<int>(values.size()));
        for (const auto& [k, v] : values) {
            luabind::Push(L_, v);
            lua_setfield(L_, -2, k);
        }
    }
    const std::shared_ptr<detail::StateLink>& Link() const { return link_; }
    int CacheRef() const { return cacheRef_; }
    std::string TakeTraceback() { return std::move(traceback_); }
    void SetTraceback(std::string tb) { traceback_ = std::move(tb); }
    // Resolves (and remembers) the most derived class bound in this state for a dynamic type.
    const detail::TypeInfo* ResolveDynamic(const std::type_info& dyn, const detail::TypeInfo& fallback);

private:
    void InstallFunction(detail::TableKind kind, uint32_t typeId, const char* name, detail::OverloadSet& set);
    void PushTableOf(detail::TableKind kind, uint32_t typeId);
    static int Searcher(lua_State* L);

    lua_State* L_ = nullptr;
    std::shared_ptr<detail::StateLink> link_;
    int cacheRef_ = LUA_NOREF;
    std::vector<detail::ClassSlot> classes_;
    std::map<std::tuple<int, uint32_t, std::string>, std::unique_ptr<detail::OverloadSet>> overloads_;
    std::vector<std::unique_ptr<detail::PropertyEntry>> properties_;
    std::vector<Loader> loaders_;
    std::map<const std::type_info*, const detail::TypeInfo*> dynamicTypes_;
    std::string traceback_;
};

} // namespace luabind
