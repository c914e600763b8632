#include "text/LegacyFontSteps.h"

#include "text/TextReplace.h"

#include <algorithm>

namespace text_detail {

void MoveShortISign(std::u16string& text, const ScriptSigns& signs) {
    size_t searchFrom = 0;
    while (true) {
        const size_t p = text.find(signs.shortISign, searchFrom);
        if (p == std::u16string::npos) return;
        if (p == 0) {
            if (!signs.iSignLoopAtStart) return;
            // No character before the sign: every remaining sign becomes the glyph where it is.
            const char16_t from[1] = {signs.shortISign};
            const char16_t to[1] = {signs.iSignGlyph};
            ReplaceAllSameLength(text, {from, 1}, {to, 1});
            return;
        }
        const char16_t c = text[p - 1];
        {
            const char16_t from[2] = {c, signs.shortISign};
            const char16_t to[2] = {signs.iSignGlyph, c};
            // No sign stands before p, so no occurrence starts before p - 1.
            ReplaceAllSameLength(text, {from, 2}, {to, 2}, p - 1);
        }
        // The glyph now stands at p - 1; carry it over each half consonant before it.
        size_t q = p - 1;
        while (q > 0 && text[q - 1] == signs.virama) {
            char16_t from[3];
            char16_t to[3];
            size_t n = 0;
            if (q >= 2) {
                from[0] = text[q - 2];
                n = 1;
            }
            from[n] = signs.virama;
            from[n + 1] = signs.iSignGlyph;
            to[0] = signs.iSignGlyph;
            std::copy(from, from + n + 1, to + 1);
            ReplaceAllSameLength(text, {from, n + 2}, {to, n + 2});
            if (q < 2) break;
            q -= 2;
        }
        // The replacements only remove signs, so none stands before p now.
        searchFrom = p;
    }
}

void MoveReph(std::u16string& text, const ScriptSigns& signs) {
    // The scan stays within the text's own bounds (two spaces of padding at the end would do the
    // same). A ra + virama that ends the text has no syllable to follow and stays for the table:
    // taking padding as its syllable would put the reph glyph into the padding, to be cut off.
    const char16_t rephChars[2] = {signs.ra, signs.virama};
    const std::u16string_view reph(rephChars, 2);
    std::u16string from;
    std::u16string to;
    std::u16string scratch;
    size_t searchFrom = 0;
    while (true) {
        const size_t a = std::u16string_view(text).find(reph, searchFrom);
        if (a == std::u16string::npos || a == 0 || a + 2 >= text.size()) break;
        size_t end = a + 3;
        while (end < text.size() && signs.rephSkipSigns.find(text[end]) != std::u16string_view::npos) ++end;
        const std::u16string_view x = std::u16string_view(text).substr(a + 2, end - (a + 2));
        from.assign(reph);
        from.append(x);
        to.assign(x);
        to.push_back(signs.rephGlyph);
        ReplaceAll(text, from, to, scratch, a);
        // A cluster that begins with a virama can join the ra before it into a new ra + virama
        // one place to the left; nothing earlier changes.
        searchFrom = a - 1;
    }
}

void ApplyTable(std::u16string& text, std::span<const LanguageConvertTools::TableRow> rows, int count) {
    const size_t n = count <= 0 ? 0 : std::min(rows.size(), size_t(count));
    std::u16string scratch;
    for (size_t i = 0; i < n; ++i) {
        const auto& row = rows[i];
        ReplaceRepeatedly(text, row.source, row.result, ShareCodeUnit(row.source, row.result), scratch);
    }
}

} // namespace text_detail
