#pragma once
// The steps that the Marathi and Gujarati legacy-font conversions share: the short i-sign moved
// in front of its consonant cluster, the reph moved behind its syllable, the ordered table.
#include "text/LanguageConvertTools.h"

#include <span>
#include <string>
#include <string_view>

namespace text_detail {

struct ScriptSigns {
    char16_t shortISign;          // the dependent vowel sign written after, drawn before
    char16_t virama;
    char16_t ra;
    char16_t iSignGlyph;          // the legacy font's i-sign, placed before the consonant
    char16_t rephGlyph;           // the legacy font's reph, placed after the syllable
    std::u16string_view rephSkipSigns;  // signs that stay with the consonant after a reph
    bool iSignLoopAtStart;        // whether a first i-sign at index 0 still runs the loop
};

// While the text holds the i-sign (and its first one is past index 0, unless iSignLoopAtStart),
// takes the character c before the first one, turns every c + sign into glyph + c, then carries
// the glyph in front of each virama-joined consonant before it, and searches again.
void MoveShortISign(std::u16string& text, const ScriptSigns& signs);

// While the first ra + virama stands past index 0, takes the consonant after it with the signs
// that follow it (x) and turns every ra + virama + x into x + reph glyph. A ra + virama at the
// very end of the text stops the loop and stays as it is.
void MoveReph(std::u16string& text, const ScriptSigns& signs);

// For each of the first `count` rows in order, replaces the source by the result until the text
// no longer holds the source.
void ApplyTable(std::u16string& text, std::span<const LanguageConvertTools::TableRow> rows, int count);

} // namespace text_detail
