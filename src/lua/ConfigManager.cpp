/*
 * Loads the scripts' configuration tables by running a small "return require" chunk in Lua and
 * turns each result into a map on first access. Tables keyed by id go through LoadIdMap, whose
 * entries are views that still read the Lua table. The language table is instead copied into plain
 * strings keyed by its text key. Lua must therefore be able to run chunks, and the resource record
 * be loadable, before the first access.
 */
#include "lua/ConfigManager.h"

#include <cstdint>
#include <cstdio>

#include "AssetUpdate/BundleCommon.h"
#include "engine/HostError.h"
#include "lua/LuaManager.h"

namespace {

// A Lua string literal of `s` (the module name goes into the chunk as data, never as code).
std::string Quoted(const std::string& s) {
    // A quote or backslash gets a backslash, and a control byte becomes a decimal escape. The
    // escape has three digits so that a digit after it is not absorbed: a newline followed by "5"
    // gives \0105, which Lua reads as \010 and "5". Bytes from 0x80 up pass unchanged, which keeps
    // UTF-8 intact.
    std::string out = "'";
    for (unsigned char c : s) {
        if (c == '\'' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            char esc[6];
            std::snprintf(esc, sizeof esc, "\\%03d", int(c));
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + "'";
}

// Runs "return require'<parent><tail>'" and returns its first result, which must be a table.
luabind::LuaTable RequireConfig(const std::string& tail) {
    std::string chunk = "return require" + Quoted(ConfigManager::ConfigParentPath() + tail);
    std::vector<luabind::LuaRef> results = LuaManager::Instance()->DoString(chunk, "");
    // A module that returns nothing makes the standard require return true, which ends up here as
    // an error too.
    if (results.empty() || !results.front().IsTable())
        throw engine::HostError("configuration " + ConfigManager::ConfigParentPath() + tail + " did not return a table");
    return results.front().AsTable();
}

// The text of a plain value (numbers as Lua writes them), or nullopt for other values.
std::optional<std::string> Text(const luabind::LuaRef& v) {
    switch (v.Type()) {
    case LUA_TSTRING:
    case LUA_TNUMBER: return v.As<std::string>();
    case LUA_TBOOLEAN: return std::string(v.As<bool>() ? "true" : "false");
    default: return std::nullopt;
    }
}

} // namespace

std::string ConfigManager::ConfigParentPath() {
    return Bundle::BundleCommon::LoadGameResData().AssetResParentPath;
}

template <class V>
const std::map<int, V>& ConfigManager::LoadIdMap(std::optional<std::map<int, V>>& field, const char* tail) {
    if (field) return *field;
    // Filled in before the load, so the check above also holds after a throw; moving it below
    // RequireConfig would make each later access run the chunk again.
    field.emplace();
    luabind::LuaTable table = RequireConfig(tail);
    for (int64_t key : table.IntegerKeys()) {
        // Lua integers have 64 bits. Without this check key 4294967297 would be cut to 1 and
        // replace entry 1.
        if (key < INT32_MIN || key > INT32_MAX) continue;
        luabind::LuaRef value = table.Get<luabind::LuaRef>(key);
        if (!value.IsTable()) continue;  // not an entry
        field->insert_or_assign(int(key), V(value.AsTable()));
    }
    return *field;
}

const std::map<int, MainUIConfig>& ConfigManager::MainUIConfigDic() {
    return LoadIdMap(mainUIConfigDic, "/LuaFile/GameConfig/MainUIConfig");
}
const std::map<int, UIAnimTypeConfig>& ConfigManager::UIAnimTypeConfigDic() {
    return LoadIdMap(uiAnimTypeConfigDic, "/LuaFile/GameConfig/UIAnimTypeConfig");
}
const std::map<int, ScenesConfig>& ConfigManager::ScenesConfigDic() {
    return LoadIdMap(scenesConfigDic, "/LuaFile/GameConfig/ScenesConfig");
}
const std::map<int, CommonConfig>& ConfigManager::CommonConfigDic() {
    return LoadIdMap(commonConfigDic, "/LuaFile/GameConfig/CommonConfig");
}

const ConfigManager::LanguageMap& ConfigManager::LanguageConfigDic() {
    if (mlanguageConfigDic) return *mlanguageConfigDic;
    mlanguageConfigDic.emplace();
    luabind::LuaTable table = RequireConfig("/LuaFile/GameConfig/LanguageEnglishConfig");
    for (int64_t key : table.IntegerKeys()) {
        luabind::LuaRef entry = table.Get<luabind::LuaRef>(key);
        // Stricter than LoadIdMap: a bad entry stops the load instead of being skipped, and the
        // entries stored before it remain.
        if (!entry.IsTable())
            throw engine::HostError("LanguageEnglishConfig: entry " + std::to_string(key) + " is not a table");
        luabind::LuaTable e = entry.AsTable();
        // Numbers and booleans also serve as keys, so Key = 12 is stored under "12". If two
        // entries share a key, the one visited later replaces the other.
        std::optional<std::string> textKey = Text(e.Get<luabind::LuaRef>("Key"));
        if (!textKey) throw engine::HostError("LanguageEnglishConfig: entry " + std::to_string(key) + " has no \"Key\"");
        std::map<std::string, std::string> fields;
        // Copies the fields with string names, "Key" included; values that are not text, number or
        // boolean are left out.
        e.ForEach([&](const luabind::LuaRef& k, const luabind::LuaRef& v) {
            if (k.Type() != LUA_TSTRING) return;
            if (auto t = Text(v)) fields[k.As<std::string>()] = *t;
        });
        (*mlanguageConfigDic)[*textKey] = std::move(fields);
    }
    return *mlanguageConfigDic;
}
