// The conversions for the display fonts, through the dispatcher and through the single steps.
#include "text/LanguageConvertTools.h"

#include <gtest/gtest.h>

using LCT = LanguageConvertTools;

namespace {

struct Case {
    const char* name;
    std::u16string_view language;
    std::u16string input;
    std::u16string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConvertTextCases : public testing::TestWithParam<Case> {};

TEST_P(ConvertTextCases, Converts) {
    const Case& c = GetParam();
    EXPECT_EQ(LCT::ConvertText(c.language, c.input), c.expected);
}

const std::u16string kMixed = u"\u0915\u093F abc {0} <b>x</b>";  // कि abc {0} <b>x</b>

INSTANTIATE_TEST_SUITE_P(
    LanguageConvertTools, ConvertTextCases,
    testing::Values(
        // Languages without conversion.
        Case{"English_unchanged", u"English", kMixed, kMixed},
        Case{"Tel_unchanged", u"Tel", kMixed, kMixed},
        Case{"empty_code_unchanged", u"", kMixed, kMixed},
        Case{"lowercase_code_unchanged", u"hin", kMixed, kMixed},

        // Hindi.
        Case{"Hin_ka_i", u"Hin", u"\u0915\u093F", u"\uF311\u0915"},
        Case{"Hin_gha_i_by_final_exchange", u"Hin", u"\u0918\u093F", u"\u093F\u0918"},
        Case{"Hin_i_sign_first_in_word_stays", u"Hin", u"\u0915 \u093F\u0918", u"\u0915 \u093F\u0918"},
        Case{"Hin_rows_build_on_each_other", u"Hin", u"\u0915\u094D\u0932\u093F", u"\uF31E\uF33A\u0932"},
        Case{"Hin_markup_unchanged", u"Hin", u"{0} <color=#FF0000>x</color>", u"{0} <color=#FF0000>x</color>"},
        Case{"Hin_markup_apart", u"Hin", u"\u0915\u093F{0}\u0915\u093F", u"\uF311\u0915{0}\uF311\u0915"},
        Case{"Hin_keeps_backslash_n", u"Hin", u"\\n\u0915\u093F", u"\\n\uF311\u0915"},
        Case{"Hin_reph", u"Hin", u"\u0915\u0930\u094D\u092E", u"\u0915\u092E\uF306"},  // कर्म

        // Marathi.
        Case{"Mar_ka_i", u"Mar", u"\u0915\u093F", u"fd"},
        Case{"Mar_i_crosses_half_consonant", u"Mar", u"\u0938\u094D\u0925\u093F", u"fLFk"},
        Case{"Mar_reph", u"Mar", u"\u0915\u0930\u094D\u092E", u"deZ"},
        Case{"Mar_backslash_n_kept_lone_n_placeholder", u"Mar", u"\\n n", u"\\n \u6441"},
        Case{"Mar_latin_placeholders", u"Mar", u"Ab1(?)-", u"\u54CE\u6CE2\u4E00\u4F50\u95EE\u4F51\u51CF"},
        Case{"Mar_unprotected_ascii_through_table", u"Mar", u"=", u"\u00BE"},
        Case{"Mar_markup_kept", u"Mar", u"{0}\u0915 <i>x</i>", u"{0}d <i>\u6D17</i>"},
        Case{"Mar_i_sign_first_in_chunk_not_reordered", u"Mar", u"\u093F\u0915 \u0915\u093F", u"\u093Fd d\u093F"},
        Case{"Mar_reph_first_in_chunk_not_reordered", u"Mar", u"\u0930\u094D\u0915 \u0915\u0930\u094D\u092E", u"j~d dj~e"},

        // Gujarati.
        Case{"Guj_ka_i", u"Guj", u"\u0A95\u0ABF", u"ik"},
        Case{"Guj_i_crosses_half_consonant", u"Guj", u"\u0AB8\u0ACD\u0AA5\u0ABF", u"isqa"},
        Case{"Guj_reph", u"Guj", u"\u0A95\u0AB0\u0ACD\u0AAE", u"kma-"},
        Case{"Guj_leading_i_sign_all_in_place", u"Guj", u"\u0ABF\u0A95 \u0A95\u0ABF", u"ik ki"},
        Case{"Guj_conjunct_before_parts", u"Guj", u"\u0A95\u0ACD\u0AB7", u"xa"},
        Case{"Guj_backslash_n_kept", u"Guj", u"\u0A95\\n", u"k\\n"},

        // Bengali.
        Case{"Ben_ka_i", u"Ben", u"\u0995\u09BF", u"wK"},
        Case{"Ben_ka_au", u"Ben", u"\u0995\u09CC", u"\u2021K\u0160"},
        Case{"Ben_ka_o", u"Ben", u"\u0995\u09CB", u"\u2021Kv"},
        Case{"Ben_sign_before_cluster", u"Ben", u"\u09B8\u09CD\u09A5\u09BF", u"wm&_"},
        Case{"Ben_reph", u"Ben", u"\u0995\u09B0\u09CD\u09AE", u"Kgi&"},
        Case{"Ben_dagger_cleared", u"Ben", u"\u2021", u"\u2020"},
        Case{"Ben_sign_moves_before_space", u"Ben", u"\u0995 \u09BF", u"Kw "},
        Case{"Ben_leading_sign_stays", u"Ben", u"\u09BF\u0995", u"wK"},
        Case{"Ben_backslash_n_kept", u"Ben", u"\u0995\\n", u"K\\n"},

        // Empty text: the result is empty, so the input comes back.
        Case{"Hin_empty", u"Hin", u"", u""},
        Case{"Ben_empty", u"Ben", u"", u""},

        // Markup that does not close: the rest is ordinary text.
        Case{"Mar_unclosed_curly_is_text", u"Mar", u"\u0915{\u0915", u"d\u00BFd"},
        Case{"Mar_closing_before_opening_is_text", u"Mar", u"}\u0915{0}", u"\u00C0d\u00BF\u96F6\u00C0"},
        Case{"Mar_unclosed_angle_after_markup", u"Mar", u"{0}<\u0915", u"{0}<d"},
        Case{"Hin_unclosed_angle", u"Hin", u"<\u0915\u093F", u"<\uF311\u0915"},

        // Arabic goes to the letter-joining routine: lam-alef, isolated form.
        Case{"Ara_lam_alef", u"Ara", u"\u0644\u0627", u"\uFEFB"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace

TEST(LanguageConvertTools, GetCharOutsideTheTextIsEmpty) {
    EXPECT_EQ(LCT::GetChar(u"ab", 0), u"a");
    EXPECT_EQ(LCT::GetChar(u"ab", 1), u"b");
    EXPECT_EQ(LCT::GetChar(u"ab", 2), u"");
    EXPECT_EQ(LCT::GetChar(u"ab", -1), u"");
    EXPECT_EQ(LCT::GetChar(u"", 0), u"");
}

TEST(LanguageConvertTools, HindiIsignExchangeScansLeftToRight) {
    // Two unplaced signs in a row: each trades places with the character before it in turn.
    EXPECT_EQ(LCT::ConvertHindiToSiddhanta(u"\u0918\u093F\u093F"), u"\u093F\u093F\u0918");
    // Words are separated by single spaces; empty words between spaces remain.
    EXPECT_EQ(LCT::ConvertHindiToSiddhanta(u"\u0918\u093F  \u0918\u093F"), u"\u093F\u0918  \u093F\u0918");
}

TEST(LanguageConvertTools, MarathiNuktaRows) {
    // Decomposed ka-nukta with the following space becomes the precomposed letter (and the
    // space goes with it); the table gives it the code of ka.
    EXPECT_EQ(LCT::MarReplaceSymbols(u"\u0915\u093C \u0915", 170), u"dd");
    // Decomposed za is precomposed before the table, which has a row for the precomposed form.
    EXPECT_EQ(LCT::MarReplaceSymbols(u"\u091C\u093C", 170), u"t");
    EXPECT_EQ(LCT::MarReplaceSymbols(u"\u0916", 170), u"[k");
}

TEST(LanguageConvertTools, MarathiRowLimit) {
    // Only the first rows of the table take part; 89 rows stop before the row for ka.
    EXPECT_EQ(LCT::MarReplaceSymbols(u"\u0915\u093F", 89), u"f\u0915");
    EXPECT_EQ(LCT::MarReplaceSymbols(u"\u0915\u093F", 0), u"f\u0915");
    EXPECT_EQ(LCT::MarReplaceSymbols(u"\u0915\u093F", 100000), u"fd");
    EXPECT_EQ(LCT::MarReplaceSymbols(u"", 170), u"");
}

TEST(LanguageConvertTools, MarathiRephTakesTheSignsOfItsConsonant) {
    // र्मा: the reph goes after ma and its aa-sign.
    EXPECT_EQ(LCT::MarReplaceSymbols(u"\u0915\u0930\u094D\u092E\u093E", 170), u"dekZ");
    // Every occurrence of the same cluster moves at once.
    EXPECT_EQ(LCT::MarReplaceSymbols(u"\u0915\u0930\u094D\u092E \u0915\u0930\u094D\u092E", 170), u"deZ deZ");
}

TEST(LanguageConvertTools, MarathiISignCrossesEveryHalfConsonant) {
    // स्त्रि : sa, virama, ta, virama, ra, i-sign -> the glyph in front of the whole cluster.
    const std::u16string out = LCT::MarReplaceSymbols(u"\u0938\u094D\u0924\u094D\u0930\u093F", 0);
    EXPECT_EQ(out, u"f\u0938\u094D\u0924\u094D\u0930");
}

TEST(LanguageConvertTools, MarathiChunks) {
    const std::u16string ka = u"\u0915";
    auto repeat = [](std::u16string_view s, size_t n) {
        std::u16string r;
        for (size_t i = 0; i < n; ++i) r += s;
        return r;
    };
    // 6000 characters: one chunk, the sign is reordered.
    EXPECT_EQ(LCT::ConvertMarathiToKritidev(repeat(ka, 5999) + u"\u093F"), repeat(u"d", 5998) + u"fd");
    // 6001 characters without a space: cut at 6000, so the sign opens the second chunk and
    // stays where it is.
    EXPECT_EQ(LCT::ConvertMarathiToKritidev(repeat(ka, 6000) + u"\u093F"), repeat(u"d", 6000) + u"\u093F");
    // With a space in reach the chunk ends there: the sign at index 6000 lies inside the second
    // chunk, after its first character, and is reordered.
    const std::u16string spaced = repeat(ka, 10) + u" " + repeat(ka, 5989) + u"\u093F" + repeat(ka, 2);
    ASSERT_EQ(spaced[6000], u'\u093F');
    EXPECT_EQ(LCT::ConvertMarathiToKritidev(spaced), repeat(u"d", 10) + u" " + repeat(u"d", 5988) + u"fd" + u"dd");
    // Long texts keep every character across many chunks.
    const std::u16string words = repeat(u"\u0915\u093F ", 9000);
    EXPECT_EQ(LCT::ConvertMarathiToKritidev(words), repeat(u"fd ", 9000));
}

TEST(LanguageConvertTools, GujaratiRowLimit) {
    EXPECT_EQ(LCT::ReplaceSymbols(u"\u0A95\u0ABF", 44), u"i\u0A95");
    EXPECT_EQ(LCT::ReplaceSymbols(u"\u0A95\u0ABF", 45), u"ik");
    EXPECT_EQ(LCT::ReplaceSymbols(u"", 100), u"");
}

TEST(LanguageConvertTools, BengaliCharacterClasses) {
    EXPECT_TRUE(LCT::ConvertBengaliText2(u"\u09CD"));
    EXPECT_FALSE(LCT::ConvertBengaliText2(u""));
    EXPECT_FALSE(LCT::ConvertBengaliText2(u"\u09CD\u09CD"));
    for (std::u16string_view c : {u"\u0995", u"\u09A8", u"\u09AA", u"\u09B0", u"\u09B2", u"\u09B6", u"\u09B9",
                                  u"\u09DF", u"\u0981", u"\u0982", u"\u0983", u"\u09CE"}) {
        EXPECT_TRUE(LCT::ConvertBengaliText3(c)) << int(c[0]);
    }
    for (std::u16string_view c : {u"", u"\u09A9", u"\u09B1", u"\u09DC", u"\u09DD", u"\u09BF", u"a", u"\u0915"}) {
        EXPECT_FALSE(LCT::ConvertBengaliText3(c)) << (c.empty() ? 0 : int(c[0]));
    }
    for (std::u16string_view c : {u"\u09BF", u"\u09C8", u"\u09C7"}) EXPECT_TRUE(LCT::ConvertBengaliText4(c));
    for (std::u16string_view c : {u"", u"\u09C0", u"\u09CB", u"\u09CC"}) EXPECT_FALSE(LCT::ConvertBengaliText4(c));
}

TEST(LanguageConvertTools, FindBijoyCode) {
    EXPECT_EQ(LCT::FindBijoyCode(u"\u0995"), u"K");
    EXPECT_EQ(LCT::FindBijoyCode(u"\u0986"), u"Av");
    EXPECT_EQ(LCT::FindBijoyCode(u"\u09BC"), u"\u09BC");   // nukta sign: no row
    EXPECT_EQ(LCT::FindBijoyCode(u"\u2020"), u"\u2020");
    EXPECT_EQ(LCT::FindBijoyCode(u"\u0995\u0995"), u"\u0995\u0995");
    EXPECT_EQ(LCT::FindBijoyCode(u""), u"");
}

TEST(LanguageConvertTools, BengaliReordering) {
    // Sign after a cluster of three consonants: in front of all of them.
    EXPECT_EQ(LCT::ConvertBengaliText1(u"\u09B8\u09CD\u09A4\u09CD\u09B0\u09C7"), u"\u09C7\u09B8\u09CD\u09A4\u09CD\u09B0");
    // The barrier: a sign does not walk back into the cluster that the previous sign moved
    // over: ka-virama-ka, e-sign, virama-ka, i-sign gives e-sign, ka-virama, i-sign, ka-virama-ka.
    EXPECT_EQ(LCT::ConvertBengaliText1(u"\u0995\u09CD\u0995\u09C7\u09CD\u0995\u09BF"),
              u"\u09C7\u0995\u09CD\u09BF\u0995\u09CD\u0995");
    // Reph before a cluster followed by a pre-base sign: sign, cluster, ra, virama (র্কি).
    EXPECT_EQ(LCT::ConvertBengaliText1(u"\u09B0\u09CD\u0995\u09BF"), u"\u09BF\u0995\u09B0\u09CD");
    // A reph before a virama-joined cluster that the text cuts short keeps every character.
    EXPECT_EQ(LCT::ConvertBengaliText1(u"\u09B0\u09CD\u0995\u09CD"), u"\u0995\u09CD\u09B0\u09CD");
    // A virama before the first consonant: the cluster starts at the text's start.
    EXPECT_EQ(LCT::ConvertBengaliText1(u"\u09CD\u0995\u09BF"), u"\u09BF\u09CD\u0995");
    EXPECT_EQ(LCT::ConvertBengaliText1(u""), u"");
}

TEST(LanguageConvertTools, NormalTextKeepsUnlistedCharacters) {
    EXPECT_EQ(LCT::ConvertNormalText(u"Az >=&* \u0915"), u"\u54CE\u8D3C >=&* \u0915");
}

TEST(LanguageConvertTools, RephAtTheEndOfTheTextIsKept) {
    // कर् : no syllable follows; ra and virama go through the table instead of vanishing.
    EXPECT_EQ(LCT::MarReplaceSymbols(u"\u0915\u0930\u094D", 170), u"dj~");
    EXPECT_EQ(LCT::ReplaceSymbols(u"\u0A95\u0AB0\u0ACD", 100), u"kr\\");
    // Before a space the reph still moves, behind the space.
    EXPECT_EQ(LCT::MarReplaceSymbols(u"\u0915\u0930\u094D \u0915", 170), u"d Zd");
}

TEST(LanguageConvertTools, RephBeforeASpaceAndAtTheEnd) {
    // कर् कर् : the first reph moves behind the space; the one that ends the text stays.
    EXPECT_EQ(LCT::MarReplaceSymbols(u"\u0915\u0930\u094D \u0915\u0930\u094D", 170), u"d Zdj~");
}
