#include "text/LanguageConvertTools.h"

#include "engine/bidi/ArabicShaper.h"
#include "text/TextReplace.h"

#include <array>
#include <vector>

namespace {

constexpr LanguageConvertTools::TableRow kNormalRows[] = {
#include "text/tables/LatinPlaceholderTable.inc"
};

// The Latin placeholder rows all map one ASCII character to one placeholder that is itself no
// source, so applying them row by row equals one pass through this lookup.
const std::array<char16_t, 128>& NormalLookup() {
    static const std::array<char16_t, 128> lookup = [] {
        std::array<char16_t, 128> table{};
        for (const auto& row : kNormalRows) {
            const char16_t c = row.source[0];
            if (table[c] == 0) table[c] = row.result[0];
        }
        return table;
    }();
    return lookup;
}

constexpr std::u16string_view kEscapedNewline = u"\\n";
constexpr std::u16string_view kNewlinePlaceholder = u"\u6362";  // 换

struct Piece {
    std::u16string_view text;
    bool markup;
};

// Cuts the text into ordinary pieces and markup pieces ("{...}" placeholders, "<...>" tags).
// An opening character without a closing one after it makes the rest ordinary text.
std::vector<Piece> CutMarkup(std::u16string_view text) {
    std::vector<Piece> pieces;
    std::u16string_view rest = text;
    while (true) {
        const size_t curly = rest.find(u'{');
        const size_t angle = rest.find(u'<');
        if (curly == std::u16string_view::npos && angle == std::u16string_view::npos) break;
        const bool isCurly = angle == std::u16string_view::npos || (curly != std::u16string_view::npos && curly < angle);
        const size_t open = isCurly ? curly : angle;
        const size_t close = rest.find(isCurly ? u'}' : u'>');
        if (close == std::u16string_view::npos || close < open) break;
        pieces.push_back({rest.substr(0, open), false});
        pieces.push_back({rest.substr(open, close - open + 1), true});
        rest = rest.substr(close + 1);
    }
    if (!rest.empty()) pieces.push_back({rest, false});
    return pieces;
}

} // namespace

std::u16string LanguageConvertTools::ConvertText(std::u16string_view languageType, std::u16string_view text) {
    if (languageType == u"Ara") {
        engine::ArabicShaper::Options options;
        options.showDiacritics = true;
        options.useHinduDigits = false;
        return engine::ArabicShaper::Fix(text, options);
    }
    enum class Lang { Hin, Mar, Guj, Ben };
    Lang lang;
    if (languageType == u"Hin") lang = Lang::Hin;
    else if (languageType == u"Mar") lang = Lang::Mar;
    else if (languageType == u"Guj") lang = Lang::Guj;
    else if (languageType == u"Ben") lang = Lang::Ben;
    else return std::u16string(text);

    std::u16string result;
    result.reserve(text.size());
    std::u16string work;
    std::u16string scratch;
    for (const Piece& piece : CutMarkup(text)) {
        if (piece.markup) {
            result.append(piece.text);
            continue;
        }
        if (lang == Lang::Hin) {
            result.append(ConvertHindiToSiddhanta(piece.text));
            continue;
        }
        // The legacy fonts would draw a backslash-n as two glyphs, and the steps below would
        // convert its letter; it is held as one placeholder and restored afterwards.
        work.assign(piece.text);
        text_detail::ReplaceAll(work, kEscapedNewline, kNewlinePlaceholder, scratch);
        const std::u16string normal = ConvertNormalText(work);
        std::u16string converted = lang == Lang::Mar   ? ConvertMarathiToKritidev(normal)
                                   : lang == Lang::Guj ? ConvertGujaratiToSaumil(normal)
                                                       : ConvertBengaliToBijoy(normal);
        text_detail::ReplaceAll(converted, kNewlinePlaceholder, kEscapedNewline, scratch);
        result.append(converted);
    }
    if (result.empty()) return std::u16string(text);
    return result;
}

std::u16string LanguageConvertTools::ConvertNormalText(std::u16string_view text) {
    const auto& lookup = NormalLookup();
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c < 128 && lookup[c] != 0) c = lookup[c];
    }
    return out;
}

std::u16string LanguageConvertTools::GetChar(std::u16string_view text, long long index) {
    if (index < 0 || static_cast<unsigned long long>(index) >= text.size()) return {};
    return std::u16string(1, text[static_cast<size_t>(index)]);
}

std::span<const LanguageConvertTools::TableRow> LanguageConvertTools::NormalTable() { return kNormalRows; }
