// AES_CBCEncodeForLua, MD5Utils and Md5Help as scripts see them.
#include "crypto/AES_CBCEncodeForLua.h"
#include "crypto/LuaExports.h"
#include "luabind/Luabind.h"

#include <gtest/gtest.h>

namespace {
// Returns only the first result, as a string. A script that returns nothing gives "", the same as
// one that returns an empty string.
std::string Eval(luabind::State& lua, const std::string& code) {
    auto results = lua.DoString(code);
    return results.empty() ? std::string() : results.front().As<std::string>();
}
} // namespace

TEST(CryptoLuaExports, OperationsUnderTheirNames) {
    // Scripts create the cipher without arguments, so the static settings must be in place before
    // the first script runs.
    AES_CBCEncodeForLua::SetKey("TestKey_0123abcd", "TestIV_9876zyxwv");
    luabind::State lua;
    RegisterCryptoLuaExports(lua);
    EXPECT_EQ(Eval(lua, "return AES_CBCEncodeForLua():Encode('hello')"), "TmrxvgrNXTCleTLnX+oPJA==");
    // Covers New() as the second way to create the cipher, besides calling the class itself.
    EXPECT_EQ(Eval(lua, "local c = AES_CBCEncodeForLua.New() return c:Decode(c:Encode('print(\"你好\")'))"),
              "print(\"你好\")");
    // This is valid Base64 for 16 bytes, but they do not decipher to valid padding, so the script
    // gets "" and no error. Invalid Base64 raises a Lua error instead.
    EXPECT_EQ(Eval(lua, "return AES_CBCEncodeForLua():Decode('AAAAAAAAAAAAAAAAAAAAAA==')"), "");
    EXPECT_THROW(lua.DoString("return AES_CBCEncodeForLua():Decode('not base64!')"), luabind::LuaError);
    EXPECT_EQ(Eval(lua, "return MD5Utils.EncodeText('hello')"), "5D41402ABC4B2A76B9719D911017C592");
    EXPECT_EQ(Eval(lua, "return Md5Help.Md5Sum('hello')"), "5d41402abc4b2a76b9719d911017c592");
    EXPECT_EQ(Eval(lua, "return Md5Help.Md5Buffer('hello')"), "5D41402ABC4B2A76B9719D911017C592");
    EXPECT_THROW(lua.DoString("return MD5Utils.EncodeFile('/no/such/file')"), luabind::LuaError);
    AES_CBCEncodeForLua::ClearSettings();
    EXPECT_THROW(lua.DoString("return AES_CBCEncodeForLua()"), luabind::LuaError);
}
