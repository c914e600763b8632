/*
 * Turns logical-order UTF-16 text into shaped, display-order UTF-16, one line at a time. Fix cuts
 * the text at line breaks, each piece is widened to code points, and FixLine runs the FriBidi
 * steps on it and appends the result to one shared output string. The steps depend on each other:
 * types and brackets give levels, levels and joining types give letter forms, and reordering comes
 * last. If FriBidi reports failure, the line is appended in its logical order instead.
 */
#include "engine/bidi/ArabicShaper.h"

#include <fribidi.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace engine {
namespace {

// Gaps in the ranges are code points that are not combining marks, for instance U+06DD and U+08E2,
// which are format characters and must survive.
bool IsArabicMark(char32_t c) {
    return (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 ||
           c == 0x06E8 || (c >= 0x06EA && c <= 0x06ED) || (c >= 0x08D3 && c <= 0x08FF && c != 0x08E2);
}

// UTF-16 code units to code points; an unpaired surrogate becomes a code point of its own value.
std::vector<FriBidiChar> ToCodePoints(std::u16string_view text) {
    std::vector<FriBidiChar> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        // Only a high surrogate directly followed by a low one is combined: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((FriBidiChar(u) - 0xD800) << 10) + (FriBidiChar(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            out.push_back(u);
        }
    }
    return out;
}

void AppendUtf16(std::u16string& out, FriBidiChar c) {
    // Reverses ToCodePoints: 0x1F600 becomes D83D DE00, while a lone surrogate takes the next
    // branch and comes out unchanged.
    if (c >= 0x10000 && c <= 0x10FFFF) {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else if (c <= 0xFFFF) {
        out.push_back(char16_t(c));
    } else {
        out.push_back(u'\uFFFD');
    }
}

// Shapes and reorders one line (no line breaks inside) and appends it to out.
void FixLine(std::vector<FriBidiChar> line, const ArabicShaper::Options& options, std::u16string& out) {
    // Marks and digits are changed before the arrays below are sized and the types looked up, so
    // FriBidi sees the final characters.
    if (!options.showDiacritics) {
        std::erase_if(line, [](FriBidiChar c) { return IsArabicMark(c); });
    }
    if (options.useHinduDigits) {
        for (auto& c : line) {
            if (c >= U'0' && c <= U'9') c = 0x0660 + (c - U'0');
        }
    }
    if (line.empty()) return;
    if (line.size() > size_t(std::numeric_limits<FriBidiStrIndex>::max())) {
        for (FriBidiChar c : line) AppendUtf16(out, c);  // cannot be addressed by FriBidi indices
        return;
    }
    const auto len = FriBidiStrIndex(line.size());
    std::vector<FriBidiCharType> types(line.size());
    std::vector<FriBidiBracketType> brackets(line.size());
    std::vector<FriBidiLevel> levels(line.size());
    std::vector<FriBidiJoiningType> joining(line.size());
    std::vector<FriBidiArabicProp> arabic(line.size());
    std::vector<FriBidiStrIndex> map(line.size());

    fribidi_get_bidi_types(line.data(), len, types.data());
    fribidi_get_bracket_types(line.data(), len, types.data(), brackets.data());
    // The base direction is fixed to right-to-left, not detected from the text. A result of 0 from
    // the level call means failure.
    FriBidiParType direction = FRIBIDI_PAR_RTL;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &direction, levels.data()) == 0) {
        for (FriBidiChar c : line) AppendUtf16(out, c);
        return;
    }
    fribidi_get_joining_types(line.data(), len, joining.data());
    for (size_t i = 0; i < line.size(); ++i) arabic[i] = joining[i];
    fribidi_join_arabic(types.data(), len, levels.data(), arabic.data());

    // fribidi_shape overwrites line, so this copy serves the fallback and the filler test below.
    const std::vector<FriBidiChar> logical = line;
    const FriBidiFlags flags = FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAG_REORDER_NSM | FRIBIDI_FLAGS_ARABIC;
    fribidi_shape(flags, levels.data(), len, arabic.data(), line.data());

    // Starting from the identity, the reordering leaves in map[v] the logical index of the
    // character shown at position v.
    for (FriBidiStrIndex i = 0; i < len; ++i) map[i] = i;
    if (fribidi_reorder_line(flags, types.data(), len, 0, direction, levels.data(), line.data(), map.data()) == 0) {
        for (FriBidiChar c : logical) AppendUtf16(out, c);
        return;
    }
    for (FriBidiStrIndex v = 0; v < len; ++v) {
        const FriBidiStrIndex l = map[v];
        // A ligature leaves a filler where its second letter was; the filler is not text.
        if (line[v] == FRIBIDI_CHAR_FILL && logical[l] != FRIBIDI_CHAR_FILL) continue;
        AppendUtf16(out, line[v]);
    }
}

} // namespace

std::u16string ArabicShaper::Fix(std::u16string_view text, const Options& options) {
    std::u16string out;
    out.reserve(text.size());
    size_t start = 0;
    // The <= lets a text that ends in a break finish with one empty line. In "a\r\nb" the empty
    // piece between the two breaks adds nothing, and both breaks are kept.
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) end = text.size();
        FixLine(ToCodePoints(text.substr(start, end - start)), options, out);
        if (end == text.size()) break;
        out.push_back(text[end]);
        start = end + 1;
    }
    return out;
}

} // namespace engine
