// The UTF-8 face of the conversions used at the Lua boundary.
#include "text/LanguageConvertToolsUtf8.h"
#include "text/Utf16.h"

#include <gtest/gtest.h>

using text_detail::Utf16ToUtf8;
using text_detail::Utf8ToUtf16;
using U8 = LanguageConvertToolsUtf8;

TEST(Utf16, RoundTrip) {
    // This holds one character of each UTF-8 length, 1 to 4 bytes. The emoji needs a surrogate
    // pair, so these 10 bytes become 5 UTF-16 units.
    const std::string text = "a\xC3\xA9\xE0\xA4\x95\xF0\x9F\x98\x80";  // a, e-acute, ka, an emoji
    EXPECT_EQ(Utf8ToUtf16(text), u"a\u00E9\u0915\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
}

TEST(Utf16, InvalidInputBecomesReplacementCharacters) {
    // The literal is split because a hex escape takes every hex digit that follows, and "a" is
    // one.
    EXPECT_EQ(Utf8ToUtf16("\xFF" "a"), u"\uFFFDa");
    EXPECT_EQ(Utf8ToUtf16("\xE0\xA4"), u"\uFFFD");            // truncated
    // C0 is refused on its own, so 80 counts as a second bad byte. E0 below is a possible lead, so
    // its whole bad sequence yields one replacement.
    EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD");      // overlong lead byte is never valid
    EXPECT_EQ(Utf8ToUtf16("\xE0\x80\x80"), u"\uFFFD");        // overlong
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");        // encoded surrogate
    EXPECT_EQ(Utf8ToUtf16("\xF4\x90\x80\x80"), u"\uFFFD");    // beyond U+10FFFF
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
}

TEST(LanguageConvertToolsUtf8, ConvertsAtTheBoundary) {
    // The vowel sign follows the consonant in the input but precedes it in the output, as in the
    // "fd", "ik" and "wK" results.
    EXPECT_EQ(U8::ConvertText("Hin", "\xE0\xA4\x95\xE0\xA4\xBF"), "\xEF\x8C\x91\xE0\xA4\x95");  // कि -> U+F311 क
    EXPECT_EQ(U8::ConvertText("Mar", "\xE0\xA4\x95\xE0\xA4\xBF"), "fd");
    EXPECT_EQ(U8::ConvertText("English", "abc"), "abc");
    EXPECT_EQ(U8::ConvertGujaratiToSaumil("\xE0\xAA\x95\xE0\xAA\xBF"), "ik");
    EXPECT_EQ(U8::ConvertBengaliToBijoy(std::string_view("\xE0\xA6\x95\xE0\xA6\xBF")), "wK");
    EXPECT_EQ(U8::FindBijoyCode("\xE0\xA6\x95"), "K");
    EXPECT_TRUE(U8::ConvertBengaliText2("\xE0\xA7\x8D"));
    // The index counts characters, not bytes, and one past the end gives an empty string.
    EXPECT_EQ(U8::GetChar("a\xE0\xA4\x95", 1), "\xE0\xA4\x95");
    EXPECT_EQ(U8::GetChar("a", 5), "");
}

TEST(LanguageConvertToolsUtf8, MissingStrings) {
    EXPECT_EQ(U8::ConvertBengaliText(std::nullopt), "");
    EXPECT_EQ(U8::ConvertBengaliToBijoy(std::nullopt), "");
    EXPECT_EQ(U8::ConvertBengaliText(std::string_view("")), "");
    // The symbol replacers pass nullopt through, while the Bengali converters above turn it into
    // an empty string.
    EXPECT_EQ(U8::MarReplaceSymbols(std::nullopt, 170), std::nullopt);
    EXPECT_EQ(U8::ReplaceSymbols(std::nullopt, 100), std::nullopt);
    EXPECT_EQ(U8::MarReplaceSymbols(std::string_view("\xE0\xA4\x95"), 170), "d");
}
