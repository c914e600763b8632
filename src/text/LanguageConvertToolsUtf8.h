#pragma once
// LanguageConvertTools with UTF-8 strings in and out, for the Lua boundary (Lua strings are
// UTF-8; the conversions work on UTF-16). Where an operation gives a missing string (nil) a
// meaning, the argument is optional: the Bengali conversions give the empty string for it, the
// Marathi and Gujarati chunk steps give it back.
#include <optional>
#include <string>
#include <string_view>

struct LanguageConvertToolsUtf8 {
    static std::string ConvertText(std::string_view languageType, std::string_view text);
    static std::string ConvertNormalText(std::string_view text);
    static std::string ConvertHindiToSiddhanta(std::string_view text);
    static std::string ConvertMarathiToKritidev(std::string_view unicodeText);
    static std::optional<std::string> MarReplaceSymbols(std::optional<std::string_view> textMarathi, int arrayOneLengthMar);
    static std::string ConvertGujaratiToSaumil(std::string_view unicodeText);
    static std::optional<std::string> ReplaceSymbols(std::optional<std::string_view> textGujarati, int arrayOneLength);
    static std::string ConvertBengaliToBijoy(std::optional<std::string_view> unicodeText);
    static std::string ConvertBengaliText(std::optional<std::string_view> line);
    static std::string ConvertBengaliText1(std::string_view w);
    static bool ConvertBengaliText2(std::string_view e);
    static bool ConvertBengaliText3(std::string_view e);
    static bool ConvertBengaliText4(std::string_view e);
    static std::string FindBijoyCode(std::string_view text);
    // `index` counts UTF-16 code units, as in the UTF-16 operation.
    static std::string GetChar(std::string_view text, long long index);
};
