/*
 * Wraps the UTF-16 text conversions for callers that hold UTF-8: arguments are decoded, the
 * conversion of the same name runs, and a text result is encoded again. No state is kept between
 * calls. Where a string may be missing, that case is settled before decoding, since there is
 * nothing to decode.
 */
#include "text/LanguageConvertToolsUtf8.h"

#include "text/LanguageConvertTools.h"
#include "text/Utf16.h"

using text_detail::Utf16ToUtf8;
using text_detail::Utf8ToUtf16;
using LCT = LanguageConvertTools;

std::string LanguageConvertToolsUtf8::ConvertText(std::string_view languageType, std::string_view text) {
    // The language code is decoded as well, because the dispatcher compares it with UTF-16
    // literals such as u"Hin".
    return Utf16ToUtf8(LCT::ConvertText(Utf8ToUtf16(languageType), Utf8ToUtf16(text)));
}
std::string LanguageConvertToolsUtf8::ConvertNormalText(std::string_view text) {
    return Utf16ToUtf8(LCT::ConvertNormalText(Utf8ToUtf16(text)));
}
std::string LanguageConvertToolsUtf8::ConvertHindiToSiddhanta(std::string_view text) {
    return Utf16ToUtf8(LCT::ConvertHindiToSiddhanta(Utf8ToUtf16(text)));
}
std::string LanguageConvertToolsUtf8::ConvertMarathiToKritidev(std::string_view unicodeText) {
    return Utf16ToUtf8(LCT::ConvertMarathiToKritidev(Utf8ToUtf16(unicodeText)));
}
std::optional<std::string> LanguageConvertToolsUtf8::MarReplaceSymbols(std::optional<std::string_view> textMarathi,
                                                                       int arrayOneLengthMar) {
    if (!textMarathi) return std::nullopt;
    return Utf16ToUtf8(LCT::MarReplaceSymbols(Utf8ToUtf16(*textMarathi), arrayOneLengthMar));
}
std::string LanguageConvertToolsUtf8::ConvertGujaratiToSaumil(std::string_view unicodeText) {
    return Utf16ToUtf8(LCT::ConvertGujaratiToSaumil(Utf8ToUtf16(unicodeText)));
}
std::optional<std::string> LanguageConvertToolsUtf8::ReplaceSymbols(std::optional<std::string_view> textGujarati,
                                                                    int arrayOneLength) {
    // Missing and empty stay distinct: no value gives no value back, while "" goes through the
    // conversion and returns as "".
    if (!textGujarati) return std::nullopt;
    return Utf16ToUtf8(LCT::ReplaceSymbols(Utf8ToUtf16(*textGujarati), arrayOneLength));
}
std::string LanguageConvertToolsUtf8::ConvertBengaliToBijoy(std::optional<std::string_view> unicodeText) {
    // The optional is handed on unopened, so ConvertBengaliText alone decides what a missing
    // string means.
    return ConvertBengaliText(unicodeText);
}
std::string LanguageConvertToolsUtf8::ConvertBengaliText(std::optional<std::string_view> line) {
    if (!line) return {};
    return Utf16ToUtf8(LCT::ConvertBengaliText(Utf8ToUtf16(*line)));
}
std::string LanguageConvertToolsUtf8::ConvertBengaliText1(std::string_view w) {
    return Utf16ToUtf8(LCT::ConvertBengaliText1(Utf8ToUtf16(w)));
}
// These three tests accept exactly one UTF-16 unit, so decoding must come first: the virama U+09CD
// is three bytes in UTF-8 but one unit here.
bool LanguageConvertToolsUtf8::ConvertBengaliText2(std::string_view e) { return LCT::ConvertBengaliText2(Utf8ToUtf16(e)); }
bool LanguageConvertToolsUtf8::ConvertBengaliText3(std::string_view e) { return LCT::ConvertBengaliText3(Utf8ToUtf16(e)); }
bool LanguageConvertToolsUtf8::ConvertBengaliText4(std::string_view e) { return LCT::ConvertBengaliText4(Utf8ToUtf16(e)); }
std::string LanguageConvertToolsUtf8::FindBijoyCode(std::string_view text) {
    return Utf16ToUtf8(LCT::FindBijoyCode(Utf8ToUtf16(text)));
}
std::string LanguageConvertToolsUtf8::GetChar(std::string_view text, long long index) {
    // In "aক" index 1 gives "ক", though it fills bytes 1 to 3, and index 2 is already outside and
    // gives "". A character above U+FFFF takes up two indexes.
    return Utf16ToUtf8(LCT::GetChar(Utf8ToUtf16(text), index));
}
