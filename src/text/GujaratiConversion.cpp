// Gujarati: Unicode Gujarati to the codes of a legacy 8-bit Gujarati font ("i" is its i-sign,
// "-" its reph). The twin of the Marathi conversion, without nukta rows or chunking, and with
// the i-sign loop running even when the first sign opens the text.
#include "text/LanguageConvertTools.h"
#include "text/LegacyFontSteps.h"

namespace {

constexpr LanguageConvertTools::TableRow kGujaratiRows[] = {
#include "text/tables/GujaratiTable.inc"
};

constexpr text_detail::ScriptSigns kGujaratiSigns{
    .shortISign = u'\u0ABF',
    .virama = u'\u0ACD',
    .ra = u'\u0AB0',
    .iSignGlyph = u'i',
    .rephGlyph = u'-',
    .rephSkipSigns = u"\u0ABE\u0ABF\u0AC0\u0AC1\u0AC2\u0AC3\u0AC7\u0AC8\u0ACB\u0ACC\u0A81\u0A82\u0A83",
    .iSignLoopAtStart = true,
};

} // namespace

std::span<const LanguageConvertTools::TableRow> LanguageConvertTools::GujaratiTable() { return kGujaratiRows; }

std::u16string LanguageConvertTools::ConvertGujaratiToSaumil(std::u16string_view unicodeText) {
    return ReplaceSymbols(unicodeText, static_cast<int>(std::size(kGujaratiRows)));
}

std::u16string LanguageConvertTools::ReplaceSymbols(std::u16string_view textGujarati, int arrayOneLength) {
    std::u16string text(textGujarati);
    if (text.empty()) return text;
    text_detail::MoveShortISign(text, kGujaratiSigns);
    text_detail::MoveReph(text, kGujaratiSigns);
    text_detail::ApplyTable(text, kGujaratiRows, arrayOneLength);
    return text;
}
