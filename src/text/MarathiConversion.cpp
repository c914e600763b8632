// Marathi: Unicode Devanagari to the codes of a legacy 8-bit Devanagari font, whose glyphs sit
// at ASCII and Latin-1 code points ("f" is its i-sign, "Z" its reph).
#include "text/LanguageConvertTools.h"
#include "text/LegacyFontSteps.h"
#include "text/TextReplace.h"

namespace {

constexpr LanguageConvertTools::TableRow kMarathiRows[] = {
#include "text/tables/MarathiTable.inc"
};

constexpr LanguageConvertTools::TableRow kMarathiNuktaRows[] = {
#include "text/tables/MarathiNuktaTable.inc"
};

// Each pass over the text is bounded by cutting long texts at spaces into chunks of at most this
// many characters.
constexpr size_t kChunkLength = 6000;

constexpr text_detail::ScriptSigns kMarathiSigns{
    .shortISign = u'\u093F',
    .virama = u'\u094D',
    .ra = u'\u0930',
    .iSignGlyph = u'f',
    .rephGlyph = u'Z',
    .rephSkipSigns = u"\u093E\u093F\u0940\u0941\u0942\u0943\u0947\u0948\u094B\u094C\u0902:\u0901\u0945",
    .iSignLoopAtStart = false,
};

} // namespace

std::span<const LanguageConvertTools::TableRow> LanguageConvertTools::MarathiTable() { return kMarathiRows; }
std::span<const LanguageConvertTools::TableRow> LanguageConvertTools::MarathiNuktaTable() { return kMarathiNuktaRows; }

std::u16string LanguageConvertTools::ConvertMarathiToKritidev(std::u16string_view unicodeText) {
    std::u16string out;
    out.reserve(unicodeText.size());
    const int rows = static_cast<int>(std::size(kMarathiRows));
    size_t start = 0;
    while (true) {
        size_t end = unicodeText.size();
        const bool last = unicodeText.size() - start <= kChunkLength;
        if (!last) {
            // The chunk ends at the last space within reach; that space begins the next chunk.
            // Without one, it is cut at the full length.
            const size_t space = unicodeText.rfind(u' ', start + kChunkLength);
            end = (space != std::u16string_view::npos && space > start) ? space : start + kChunkLength;
        }
        out += MarReplaceSymbols(unicodeText.substr(start, end - start), rows);
        if (last) break;
        start = end;
    }
    return out;
}

std::u16string LanguageConvertTools::MarReplaceSymbols(std::u16string_view textMarathi, int arrayOneLengthMar) {
    std::u16string text(textMarathi);
    if (text.empty()) return text;
    std::u16string scratch;
    for (const TableRow& row : kMarathiNuktaRows) {
        text_detail::ReplaceAll(text, row.source, row.result, scratch);
    }
    text_detail::MoveShortISign(text, kMarathiSigns);
    text_detail::MoveReph(text, kMarathiSigns);
    text_detail::ApplyTable(text, kMarathiRows, arrayOneLengthMar);
    return text;
}
