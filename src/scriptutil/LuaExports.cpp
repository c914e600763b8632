/*
 * Adapts CommonTool's static functions to calls from Lua. Most are bound directly; small wrappers
 * stand in front where a script may leave a string out, where a result needs a second value, or
 * where the number of arguments decides what is computed. RegisterScriptUtilLua ties both kinds to
 * their script names, with three wrappers sharing the name LoadResource. The two raw functions
 * work on the Lua stack themselves and look DateTime values up when they are called, not at
 * registration.
 */
#include "scriptutil/LuaExports.h"

#include <optional>
#include <string>
#include <tuple>

#include "engine/LuaScriptOwned.h"
#include "engine/HostError.h"
#include "engine/audio/Audio.h"
#include "luabind/Luabind.h"
#include "scriptutil/CommonTool.h"

using Zentrik::Game::CommonTool;

namespace {

using OwnedAsset = engine::ScriptOwned<engine::Asset>;

// A missing path reaches the loader as an empty string, so a script that leaves it out gets the
// same result as one that passes "".
OwnedAsset LoadByEnum(std::optional<std::string> resPath, Bundle::LoadBundleType type) {
    return CommonTool::LoadResource(resPath.value_or(""), type);
}
OwnedAsset LoadByName(std::optional<std::string> resPath, const std::string& type) {
    return CommonTool::LoadResource(resPath.value_or(""), type);
}
// The name the loader used comes back as a second result.
std::tuple<OwnedAsset, std::string> LoadWithName(std::optional<std::string> resPath, const std::string& type,
                                                 std::optional<std::string> newFileName) {
    // This has to be a named variable: it carries the requested name in, empty if none was given,
    // and is read again after the load to build the second result.
    std::string name = newFileName.value_or("");
    OwnedAsset asset = CommonTool::LoadResource(resPath.value_or(""), type, name);
    return {asset, name};
}

// Script date-times are the engine's DateTime values, read through their script-visible members.
int CurrentDate(lua_State* L) {
    lua_getglobal(L, "DateTime");
    // An unset global is pushed as nil, which fails this test, so the script gets a clear message
    // instead of a Lua error about indexing nil.
    if (!lua_istable(L, -1)) throw engine::HostError("GetDate: DateTime is not registered");
    // The value of Now ends up on top of the stack with the DateTime table below it; returning 1
    // hands over only the top value.
    lua_getfield(L, -1, "Now");
    return 1;
}
// GetTimeStamp() -> seconds now (64-bit); GetTimeStamp(dt) -> 32-bit stamp of a DateTime.
int TimeStamp(lua_State* L) {
    // This counts arguments rather than testing for nil, so GetTimeStamp(nil) has a count of 1 and
    // fails the type check below instead of giving the current time.
    if (lua_gettop(L) == 0) {
        lua_pushinteger(L, lua_Integer(CommonTool::GetTimeStamp()));
        return 1;
    }
    if (lua_type(L, 1) != LUA_TUSERDATA) throw engine::HostError("GetTimeStamp: a DateTime expected");
    lua_getfield(L, 1, "Ticks");
    int isInteger = 0;
    // A failed conversion also yields 0, which could pass for a real tick count; only the flag
    // tells the two apart, for instance when Ticks is nil.
    lua_Integer ticks = lua_tointegerx(L, -1, &isInteger);
    if (!isInteger) throw engine::HostError("GetTimeStamp: a DateTime expected");
    lua_pushinteger(L, CommonTool::GetTimeStamp(int64_t(ticks)));
    return 1;
}

std::string StringPrefs(const std::string& key, std::optional<std::string> def) {
    return CommonTool::GetStringPlayerPrefs(key, def.value_or(""));
}
// Unlike the wrappers above, this one passes a missing string on as missing, so GetLoginToken can
// tell it from an empty one.
std::string LoginToken(std::optional<std::string> baseStr) { return CommonTool::GetLoginToken(baseStr); }

} // namespace

void RegisterScriptUtilLua(luabind::State& lua) {
    using T = Bundle::LoadBundleType;
    lua.Enum<T>("LoadBundleType", {{"texture", T::texture},
                                   {"gameobject", T::gameobject},
                                   {"sound", T::sound},
                                   {"textasset", T::textasset},
                                   {"asset", T::asset},
                                   {"scene", T::scene}});

    // The quoted names are what scripts call, so a C++ function can be renamed freely as long as
    // its string stays. Functions are passed by address, and the LoadResource wrappers give each
    // overload an address of its own.
    lua.Bind<CommonTool>("CommonTool")
        .StaticProperty<[] { return CommonTool::EARTH_RADIUS; }>("EARTH_RADIUS")
        // resources
        .Static<&LoadByEnum>("LoadResource")
        .Static<&LoadByName>("LoadResource")
        .Static<&LoadWithName>("LoadResource")
        .Static<&CommonTool::AddAudioSource>("AddAudioSource")
        // time
        .RawStatic<&TimeStamp>("GetTimeStamp")
        .Static<&CommonTool::GetTimeStampMs>("GetTimeStampMs")
        .RawStatic<&CurrentDate>("GetDate")
        .Static<&CommonTool::ConvertStringToDateTime>("ConvertStringToDateTime")
        // texts and lists
        .Static<&CommonTool::GetVector3ByStr>("GetVector3ByStr")
        .Static<&CommonTool::GetListStringByStr>("GetListStringByStr")
        .Static<&CommonTool::GetListIntByStr>("GetListIntByStr")
        .Static<&CommonTool::GetByte>("GetByte")
        .Static<&CommonTool::ByteToString>("ByteToString")
        .Static<&CommonTool::GetMD5>("GetMD5")
        .Static<&CommonTool::StringFormat>("StringFormat")
        .Static<&CommonTool::ReturnStrWithoutEmoji>("ReturnStrWithoutEmoji")
        .Static<&CommonTool::ContainsInvalidSymbol>("ContainsInvalidSymbol")
        .Static<&CommonTool::Decompress>("Decompress")
        // preferences
        .Static<&CommonTool::GetIntPlayerPrefs>("GetIntPlayerPrefs")
        .Static<&CommonTool::GetFloatPlayerPrefs>("GetFloatPlayerPrefs")
        .Static<&StringPrefs>("GetStringPlayerPrefs")
        .Static<&CommonTool::SetIntPlayerPrefs>("SetIntPlayerPrefs")
        .Static<&CommonTool::SetFloatPlayerPrefs>("SetFloatPlayerPrefs")
        .Static<&CommonTool::SetStringPlayerPrefs>("SetStringPlayerPrefs")
        // device and scene
        .Static<&CommonTool::GetSystemLanguage>("GetSystemLanguage")
        .Static<&CommonTool::GetSystemInfo>("GetSystemInfo")
        .Static<&LoginToken>("GetLoginToken")
        .Static<&CommonTool::IsActiveScene>("IsActiveScene")
        .Static<&CommonTool::GetMacAddress>("GetMacAddress")
        // geometry and files
        .Static<&CommonTool::GetSqrDis>("GetSqrDis")
        .Static<&CommonTool::GetDistance>("GetDistance")
        .Static<&CommonTool::InitBaseXmlData>("InitBaseXmlData");
}
