// Arabic letter joining and display order (the engine facility, and through the dispatcher).
#include "engine/bidi/ArabicShaper.h"
#include "text/LanguageConvertTools.h"

#include <gtest/gtest.h>

using engine::ArabicShaper;

TEST(ArabicShaper, Cases) {
    struct Case {
        const char* name;
        std::u16string input;
        std::u16string expected;
    };
    const Case cases[] = {
        // kaf teh beh: initial, medial, final forms, then reversed for display.
        {"short_word", u"\u0643\u062A\u0628", u"\uFE90\uFE98\uFEDB"},
        {"isolated_letter", u"\u0628", u"\uFE8F"},
        {"lam_alef_isolated", u"\u0644\u0627", u"\uFEFB"},
        // seen lam alef meem: the joined lam-alef takes its final form, alef does not join on.
        {"lam_alef_in_word", u"\u0633\u0644\u0627\u0645", u"\uFEE1\uFEFC\uFEB3"},
        {"lam_alef_hamza_above", u"\u0644\u0623", u"\uFEF7"},
        // A Latin word and Western digits keep their order, at the left of the Arabic.
        {"mixed_line_with_digits", u"\u0645\u0631\u062D\u0628\u0627 abc 123",
         u"abc 123 \uFE8E\uFE92\uFEA3\uFEAE\uFEE3"},
        {"digits_after_arabic", u"\u0639\u062F\u062F 25", u"25 \uFEA9\uFEAA\uFECB"},
        // The mark stays and follows its letter.
        {"diacritic_kept", u"\u0628\u064E", u"\uFE8F\u064E"},
        {"diacritic_inside_word", u"\u0643\u064E\u062A\u0628", u"\uFE90\uFE98\uFEDB\u064E"},
        // Brackets are mirrored in right-to-left text.
        {"brackets_mirrored", u"(\u0628)", u"(\uFE8F)"},
        // Each line is ordered on its own.
        {"lines", u"\u0628 1\n\u0643\u062A", u"1 \uFE8F\n\uFE96\uFEDB"},
        {"latin_only", u"abc", u"abc"},
        {"empty", u"", u""},
        {"lone_surrogate_kept", u"\xD800", u"\xD800"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArabicShaper::Fix(c.input), c.expected) << c.name;
    }
}

TEST(ArabicShaper, Options) {
    ArabicShaper::Options noMarks;
    noMarks.showDiacritics = false;
    EXPECT_EQ(ArabicShaper::Fix(u"\u0643\u064E\u062A\u0628", noMarks), u"\uFE90\uFE98\uFEDB");
    ArabicShaper::Options hindu;
    hindu.useHinduDigits = true;
    EXPECT_EQ(ArabicShaper::Fix(u"\u0639\u062F\u062F 25", hindu), u"\u0662\u0665 \uFEA9\uFEAA\uFECB");
}

TEST(ArabicShaper, ThroughConvertText) {
    // Marks shown and Western digits kept.
    EXPECT_EQ(LanguageConvertTools::ConvertText(u"Ara", u"\u0628\u064E 7"), u"7 \uFE8F\u064E");
    // Arabic text under another language code is left alone.
    EXPECT_EQ(LanguageConvertTools::ConvertText(u"English", u"\u0644\u0627"), u"\u0644\u0627");
}
