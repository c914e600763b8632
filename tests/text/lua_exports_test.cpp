// LanguageConvertTools as scripts see it.
#include "engine/LuaExports.h"
#include "luabind/EngineMath.h"
#include "luabind/Luabind.h"
#include "text/LuaExports.h"

#include <gtest/gtest.h>

namespace {

// Reads the first result alone, and gives an empty string when the chunk returns nothing. Chunks
// whose result is nil or a boolean wrap it in tostring, so that there is a string to read.
std::string Eval(luabind::State& lua, const std::string& code) {
    auto results = lua.DoString(code);
    return results.empty() ? std::string() : results.front().As<std::string>();
}

} // namespace

TEST(TextLuaExports, OperationsUnderTheirNames) {
    luabind::State lua;
    luabind::RegisterEngineMath(lua);
    engine::RegisterEngineLua(lua);  // the localised text components derive from engine types
    RegisterTextLuaExports(lua);
    // कि in Marathi and Hindi, UTF-8 in and out.
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.ConvertText('Mar', '\\u{915}\\u{93F}')"), "fd");
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.ConvertText('Hin', '\\u{915}\\u{93F}')"), "\xEF\x8C\x91\xE0\xA4\x95");
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.ConvertText('English', 'x{0}')"), "x{0}");
    // The sign typed after the letter comes out first: k is the letter U+0A95, as the
    // ReplaceSymbols check below shows, and i stands before it.
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.ConvertGujaratiToSaumil('\\u{A95}\\u{ABF}')"), "ik");
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.ConvertBengaliToBijoy('\\u{995}\\u{9BF}')"), "wK");
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.ConvertBengaliText(nil)"), "");
    // Nil comes back as nil here, while ConvertBengaliText above turns it into an empty string.
    EXPECT_EQ(Eval(lua, "return tostring(LanguageConvertTools.MarReplaceSymbols(nil, 170))"), "nil");
    // 170 is the full row count of the Marathi table, as 100 is of the Gujarati one in the next
    // check.
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.MarReplaceSymbols('\\u{915}', 170)"), "d");
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.ReplaceSymbols('\\u{A95}', 100)"), "k");
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.ConvertNormalText('Ab')"), "\xE5\x93\x8E\xE6\xB3\xA2");
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.ConvertHindiToSiddhanta('\\u{918}\\u{93F}')"), "\xE0\xA4\xBF\xE0\xA4\x98");
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.ConvertMarathiToKritidev('\\u{915}')"), "d");
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.ConvertBengaliText1('\\u{995}\\u{9BF}')"), "\xE0\xA6\xBF\xE0\xA6\x95");
    // The three predicates are each tried with a character they accept: a virama, a consonant and
    // a vowel sign.
    EXPECT_EQ(Eval(lua, "return tostring(LanguageConvertTools.ConvertBengaliText2('\\u{9CD}'))"), "true");
    EXPECT_EQ(Eval(lua, "return tostring(LanguageConvertTools.ConvertBengaliText3('\\u{995}'))"), "true");
    EXPECT_EQ(Eval(lua, "return tostring(LanguageConvertTools.ConvertBengaliText4('\\u{9BF}'))"), "true");
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.FindBijoyCode('\\u{995}')"), "K");
    // Positions count from zero, unlike Lua's own string functions, so 1 is the second character.
    // A position past the end gives an empty string, not an error.
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.GetChar('ab', 1)"), "b");
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.GetChar('ab', 5)"), "");
    // Arabic: lam-alef joined.
    EXPECT_EQ(Eval(lua, "return LanguageConvertTools.ConvertText('Ara', '\\u{644}\\u{627}')"), "\xEF\xBB\xBB");
}
