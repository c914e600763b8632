// Fuzz entry point for the display-text conversions. The input bytes pick symbols from an
// alphabet of the scripts' letters, signs and viramas, markup characters, escapes, placeholders
// and raw code units, so that random input reaches the reordering loops and the table rows.
#include "engine/bidi/ArabicShaper.h"
#include "text/LanguageConvertTools.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::u16string_view kAlphabet[] = {
    // Devanagari: letters, ra, signs, virama, nukta, precomposed nukta letters, digits, danda
    u"\u0915", u"\u0916", u"\u0917", u"\u0918", u"\u091C", u"\u091F", u"\u0921", u"\u0922", u"\u0924", u"\u0925",
    u"\u0926", u"\u0927", u"\u0928", u"\u092A", u"\u092B", u"\u092C", u"\u092E", u"\u092F", u"\u0930", u"\u0932",
    u"\u0935", u"\u0936", u"\u0937", u"\u0938", u"\u0939", u"\u093F", u"\u093F", u"\u0940", u"\u0947", u"\u0948",
    u"\u093E", u"\u0941", u"\u0902", u"\u0901", u"\u094D", u"\u094D", u"\u093C", u"\u0929", u"\u0931", u"\u0958",
    u"\u095E", u"\u0966", u"\u0964", u"\u0930\u094D", u"\u0915\u094D\u0937",
    // Gujarati
    u"\u0A95", u"\u0AB0", u"\u0AB8", u"\u0AA5", u"\u0AAE", u"\u0A9C", u"\u0ABF", u"\u0ABF", u"\u0ACD",
    u"\u0ACD", u"\u0AC0", u"\u0ABE", u"\u0A82", u"\u0AB0\u0ACD",
    // Bengali
    u"\u0995", u"\u09B0", u"\u09B8", u"\u09A5", u"\u09AE", u"\u09DF", u"\u09DC", u"\u09BF", u"\u09C7",
    u"\u09C8", u"\u09CB", u"\u09CC", u"\u09CD", u"\u09CD", u"\u09BE", u"\u0982", u"\u09CE", u"\u09BC",
    u"\u09B0\u09CD",
    // Arabic letters and marks
    u"\u0644", u"\u0627", u"\u0623", u"\u0628", u"\u0643", u"\u0645", u"\u064E", u"\u0651", u"\u0660",
    // markup, escapes, placeholders, Latin, punctuation, spaces
    u"{", u"}", u"<", u">", u"{0}", u"<b>", u"\\", u"n", u"\\n", u"\u6362", u" ", u" ", u"f", u"Z", u"i",
    u"-", u"a", u"Q", u"7", u"?", u":", u"\u2021", u"\u2020", u"\n",
    // Private Use Area glyph codes and odd code units
    u"\uF311", u"\uF33A", u"\uF1B0", u"\uF375", u"\uF363", u"\xD800", u"\xDC00", u"\uFEFF", u"\u200D",
};
// With 120 entries a byte reaches the whole list: 0 and 120 both pick U+0915. Past 256 entries the
// tail could no longer be picked by a single byte.
constexpr size_t kAlphabetSize = std::size(kAlphabet);

constexpr std::u16string_view kLanguages[] = {u"Hin", u"Mar", u"Guj", u"Ben", u"Ara", u"English", u"Tel", u""};

// Aborting, rather than returning an error, makes a broken check stop libFuzzer and the plain
// random driver alike.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "text fuzz check failed: %s\n", what);
    std::abort();
}

std::u16string BuildText(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        // The escape needs two more bytes, high byte first: FF 09 15 gives U+0915 and FF D8 00 a
        // lone surrogate. An FF too near the end falls through to the alphabet, where 255 % 120
        // picks entry 15.
        if (b == 0xFF && i + 2 < size) {
            // A raw code unit.
            text.push_back(char16_t(data[i + 1] << 8 | data[i + 2]));
            i += 2;
        } else {
            text.append(kAlphabet[b % kAlphabetSize]);
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One byte steers the options and at least one must remain for the text, so the text below is
    // not empty.
    if (size < 2) return 0;
    // Reused for several arguments: the row counts run from -40 to 215 and from -100 to 155, going
    // below zero and past the 170 Marathi and 100 Gujarati rows.
    const uint8_t control = data[0];
    const std::u16string text = BuildText(data + 1, size - 1);
    using LCT = LanguageConvertTools;

    for (std::u16string_view language : kLanguages) {
        const std::u16string out = LCT::ConvertText(language, text);
        // No conversion belongs to these three, so the output has to match the input unit for
        // unit, stray surrogates included.
        if ((language == u"English" || language == u"Tel" || language.empty()) && out != text) {
            Fail("unconverted language changed the text");
        }
        if (language != u"Ara" && text.empty() != out.empty()) Fail("empty result for non-empty text");
    }
    (void)LCT::ConvertNormalText(text);
    (void)LCT::ConvertHindiToSiddhanta(text);
    (void)LCT::ConvertMarathiToKritidev(text);
    (void)LCT::MarReplaceSymbols(text, int(control) - 40);
    (void)LCT::ConvertGujaratiToSaumil(text);
    (void)LCT::ReplaceSymbols(text, int(control) - 100);
    (void)LCT::ConvertBengaliToBijoy(text);

    // The Bengali reordering only moves characters.
    const std::u16string ordered = LCT::ConvertBengaliText1(text);
    // Sorting copies removes the order, so equality means the same code units in the same numbers.
    std::u16string a = text, b = ordered;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) Fail("Bengali reordering lost or added characters");

    // Before the start, first, last, one past the end, and an arbitrary position. The size is cast
    // before subtracting so that the arithmetic is signed.
    for (long long index : {-1LL, 0LL, static_cast<long long>(text.size()) - 1, static_cast<long long>(text.size()),
                            static_cast<long long>(control)}) {
        const std::u16string c = LCT::GetChar(text, index);
        if (c.size() > 1) Fail("GetChar returned more than one character");
        (void)LCT::FindBijoyCode(c);
        (void)LCT::ConvertBengaliText2(c);
        (void)LCT::ConvertBengaliText3(c);
        (void)LCT::ConvertBengaliText4(c);
    }

    engine::ArabicShaper::Options options;
    // Bits 0 and 1 give the four option combinations; a control of 3 sets both.
    options.showDiacritics = (control & 1) != 0;
    options.useHinduDigits = (control & 2) != 0;
    (void)engine::ArabicShaper::Fix(text, options);
    return 0;
}
