/*
 * Lists what a Lua value holds as flat records of name, type and text, for display in a debugger
 * view. getUserDataInfo puts the value on the stack, picks one way to walk it (sequence, table
 * fields, host list or host properties) and passes each member to Record, which consumes it from
 * the stack. Reads that may run script or host code go through protected calls, so a failing
 * member shows its error as text and the listing goes on.
 */
#include "lua/LuaDebugTool.h"

#include <algorithm>

namespace {

using luabind::detail::StackGuard;

// Numbers are split by subtype: 3 gives "integer", 3.0 gives "number". Host objects give their
// bound type's name instead of plain "userdata".
std::string TypeName(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
    case LUA_TNUMBER: return lua_isinteger(L, idx) ? "integer" : "number";
    case LUA_TUSERDATA: return luabind::detail::TypeNameOf(L, idx);
    default: return luaL_typename(L, idx);
    }
}

// A record for the value at the top of the stack (popped).
std::shared_ptr<LuaValueInfo> Record(lua_State* L, std::string name) {
    auto info = std::make_shared<LuaValueInfo>();
    info->name = std::move(name);
    if (lua_isnil(L, -1)) {
        info->valueStr = "Null";
        info->valueType = " ";
        info->isValue = false;
    } else {
        info->valueType = TypeName(L, -1);
        // tostring (honouring __tostring) under protection: no error may jump over this frame.
        lua_pushcfunction(L, [](lua_State* L) -> int {
            luaL_tolstring(L, 1, nullptr);
            return 1;
        });
        // The value lies just below the pushed function, hence -2; the original stays in place for
        // the final pop.
        lua_pushvalue(L, -2);
        // The status is not needed: on failure the error message stands where the text would be
        // and is used as such. An error object that is neither string nor number leaves valueStr
        // empty.
        lua_pcall(L, 1, 1, 0);
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        if (s) info->valueStr.assign(s, n);
        lua_pop(L, 1);
        info->isValue = LuaDebugTool::checkIsValue(info->valueType);
    }
    lua_pop(L, 1);
    return info;
}

std::string Indexed(lua_Integer i) { return "[" + std::to_string(i) + "]"; }

// obj[key] through the object's metamethods, errors reported as the value's text.
void ProtectedGet(lua_State* L, int obj, const char* key) {
    // Leaves exactly one value on the stack, result or error text. `obj` must be an absolute
    // index, since the function pushed first would shift a relative one.
    lua_pushcfunction(L, [](lua_State* L) -> int {
        lua_gettable(L, 1);
        return 1;
    });
    lua_pushvalue(L, obj);
    lua_pushstring(L, key);
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
        // Copied before the pop, after which Lua may free the string.
        std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
        lua_pop(L, 1);
        lua_pushstring(L, ("<" + msg + ">").c_str());
    }
}

} // namespace

bool LuaDebugTool::checkIsValue(const std::string& t) {
    return !(t == "boolean" || t == "integer" || t == "number" || t == "string");
}

std::vector<std::shared_ptr<LuaValueInfo>> LuaDebugTool::getUserDataInfo(const luabind::LuaRef& obj) {
    std::vector<std::shared_ptr<LuaValueInfo>> out;
    if (obj.IsNil()) return out;
    lua_State* L = obj.MainThread();
    // Restores the stack on every return below, so the object and the class table need no pop of
    // their own.
    StackGuard guard(L);
    obj.Push(L);
    int o = lua_gettop(L);
    if (lua_type(L, o) == LUA_TTABLE) {
        lua_Integer n = lua_Integer(lua_rawlen(L, o));
        // A table with a sequence part is listed by that part alone: {10, 20, x = 5} gives "[0]"
        // and "[1]", and x does not appear.
        if (n > 0) {
            for (lua_Integer i = 1; i <= n; ++i) {
                lua_rawgeti(L, o, i);
                out.push_back(Record(L, Indexed(i - 1)));
            }
            return out;
        }
        std::vector<std::pair<std::string, int>> fields;
        lua_pushnil(L);
        while (lua_next(L, o)) {
            std::string key;
            // The key's type is tested first because lua_tostring would turn a number key into a
            // string in place and confuse the next lua_next.
            if (lua_type(L, -2) == LUA_TSTRING) key = lua_tostring(L, -2);
            else if (lua_type(L, -2) == LUA_TNUMBER) key = Indexed(lua_tointeger(L, -2));
            else key = luaL_typename(L, -2);
            out.push_back(Record(L, key));  // pops the value
        }
        return out;
    }
    luabind::detail::Header* h = luabind::detail::ToHeader(L, o);
    if (!h) return out;
    auto& state = luabind::State::From(L);
    const luabind::detail::ClassSlot* slot = state.FindClass(*h->type);
    if (!slot) return out;
    const std::vector<std::string>& props = slot->properties;  // inherited first, in binding order
    bool list = std::find(props.begin(), props.end(), "Count") != props.end();
    if (list) {
        ProtectedGet(L, o, "Count");
        // A "Count" that fails or is not an integer is taken as 0.
        lua_Integer count = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : 0;
        lua_pop(L, 1);
        ProtectedGet(L, o, "Item");
        bool hasItem = lua_isfunction(L, -1);
        lua_pop(L, 1);
        // Without a callable "Item" the object is listed by its properties instead; with one, a
        // count of 0 gives an empty list.
        if (hasItem) {
            for (lua_Integer i = 0; i < count; ++i) {
                // Fetched anew for each index, since the call consumes the function.
                ProtectedGet(L, o, "Item");
                lua_pushvalue(L, o);
                lua_pushinteger(L, i);
                lua_pcall(L, 2, 1, 0);  // an error leaves its message as the value
                out.push_back(Record(L, Indexed(i)));
            }
            return out;
        }
    }
    for (const auto& name : props) {
        ProtectedGet(L, o, name.c_str());
        out.push_back(Record(L, name));
    }
    if (slot->classTable != LUA_NOREF) {
        // Static properties are read from the class table, not from the object.
        lua_rawgeti(L, LUA_REGISTRYINDEX, slot->classTable);
        int cls = lua_gettop(L);
        for (const auto& name : slot->staticProperties) {
            ProtectedGet(L, cls, name.c_str());
            out.push_back(Record(L, name));
        }
    }
    return out;
}
