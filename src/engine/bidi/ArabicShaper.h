#pragma once
#include <string>
#include <string_view>

namespace engine {

// Arabic letter joining for renderers that draw one code point after another.
//
// Each line of the text (lines end at U+000A or U+000D, which stay in place) is shaped and put
// in display order for a right-to-left line: letters take their contextual presentation forms
// (isolated, initial, medial, final), lam followed by alef becomes one ligature code point,
// embedded left-to-right runs (Latin words, Western digits) keep their own order, mirrored
// characters such as brackets are mirrored, and combining marks follow their base letter so a
// renderer that overlays zero-width marks on the preceding glyph shows them on the right letter.
// The work is done by FriBidi (Unicode bidirectional algorithm and Arabic joining).
class ArabicShaper {
public:
    struct Options {
        // Keep the Arabic combining marks (harakat, shadda, ...). When false they are removed.
        bool showDiacritics = true;
        // Replace the Western digits 0-9 by the Arabic-Indic digits U+0660-U+0669.
        bool useHinduDigits = false;
    };

    // UTF-16 in, UTF-16 out. Unpaired surrogates pass through as they are; never throws on
    // any input apart from std::bad_alloc.
    static std::u16string Fix(std::u16string_view text, const Options& options);
    static std::u16string Fix(std::u16string_view text) { return Fix(text, Options{}); }
};

} // namespace engine
