#pragma once
#include <memory>
#include <string>
#include <vector>

#include "luabind/Luabind.h"

// One member of an object as listed by LuaDebugTool.getUserDataInfo.
class LuaValueInfo {
public:
    std::string name;
    std::string valueType;
    std::string valueStr;
    bool isValue = false;
};

// A debugging aid for scripts: what an object holds.
class LuaDebugTool {
public:
    // One record per element of an array (a Lua sequence: "[0]", "[1]"...); per index below
    // "Count" of a host list; otherwise per property of a host object (instance properties,
    // then static ones, in the order they were bound) or per field of a table.
    static std::vector<std::shared_ptr<LuaValueInfo>> getUserDataInfo(const luabind::LuaRef& obj);
    // False for booleans, numbers and strings (and enumerations, which scripts see as numbers);
    // true for every other type: the value can be opened further.
    static bool checkIsValue(const std::string& valueType);
};
