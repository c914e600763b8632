// Hindi: Unicode Devanagari to the Hindi display font, a Unicode font with extra glyphs
// (conjuncts, half forms, reph marks, i-sign variants) in the Private Use Area.
#include "text/LanguageConvertTools.h"
#include "text/TextReplace.h"

#include <utility>

namespace {

constexpr LanguageConvertTools::GSUB kGsubRows[] = {
#include "text/tables/HindiGsubTable.inc"
};

constexpr char16_t kShortISign = u'\u093F';

} // namespace

std::span<const LanguageConvertTools::GSUB> LanguageConvertTools::gsub() { return kGsubRows; }

std::u16string LanguageConvertTools::ConvertHindiToSiddhanta(std::u16string_view text) {
    std::u16string out(text);
    std::u16string scratch;
    // Each row once, in order: later rows see what earlier ones produced.
    for (const GSUB& row : kGsubRows) {
        text_detail::ReplaceAll(out, row.source, row.dest, scratch);
    }
    // A short i-sign that no row placed is drawn before the letter it follows: within each
    // space-separated word, every sign after the first position trades places with the
    // character before it, scanning left to right.
    size_t wordStart = 0;
    for (size_t j = 0; j < out.size(); ++j) {
        if (out[j] == u' ') {
            wordStart = j + 1;
        } else if (out[j] == kShortISign && j > wordStart) {
            std::swap(out[j], out[j - 1]);
        }
    }
    return out;
}
