// The built-in tables: row counts, rows from both ends, and the properties the conversions rely on.
#include "text/LanguageConvertTools.h"

#include <gtest/gtest.h>

#include <set>

using LCT = LanguageConvertTools;

namespace {

struct Row {
    size_t index;  // 1-based, as the rows are numbered in the table files
    std::u16string_view source;
    std::u16string_view result;
};

template <class Table>
void ExpectRows(const Table& table, std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
        ASSERT_LE(row.index, table.size());
        const auto& actual = table[row.index - 1];
        if constexpr (requires { actual.dest; }) {
            EXPECT_EQ(actual.source, row.source) << "row " << row.index;
            EXPECT_EQ(actual.dest, row.result) << "row " << row.index;
        } else {
            EXPECT_EQ(actual.source, row.source) << "row " << row.index;
            EXPECT_EQ(actual.result, row.result) << "row " << row.index;
        }
    }
}

} // namespace

TEST(Tables, HindiGsub) {
    const auto t = LCT::gsub();
    ASSERT_EQ(t.size(), 160u);
    ExpectRows(t, {
        {1, u"\u091F\u094D\u091F", u"\uF5A2\uF61F"},
        {2, u"\u0920\u094D\u0920", u"\uF5A3\uF625"},
        {14, u"\u091F\u094D\u0930", u"\u091F\uF1B0"},
        {58, u"\u0930\u094D\u092B\u093C", u"\u095E\uF306"},  // decomposed in, precomposed out
        {113, u"\u0922\u093C", u"\u095D"},
        {121, u"\u091F\uF1B0\u0947", u"\u091F\uF1B0\uF008"},
        {158, u"\u0930\u0940", u"\u0930\uF322"},
        {159, u"\u0932\u0940", u"\u0932\uF325"},
        {160, u"\uF363\u0940", u"\uF363\uF32A"},
    });
}

TEST(Tables, Marathi) {
    const auto t = LCT::MarathiTable();
    ASSERT_EQ(t.size(), 170u);
    ExpectRows(t, {
        {1, u"\u2018", u"^"},
        {2, u"\u2019", u"*"},
        {3, u"\u201C", u"\u00DE"},
        {11, u"?", u"\\"},
        {17, u"\u094D ", u"~ "},
        {28, u"x", u"\u00DB"},
        {29, u"\u095E\u094D", u"\u00B6"},
        {30, u"\u0958", u"d"},
        {33, u"\u091C\u093C\u094D", u"T"},
        {40, u"\u0929", u"u"},
        {148, u"\u0937\u094D", u"\""},
        {161, u"\u0943", u"`"},
        {168, u"\u093D", u"\u00B7"},
        {169, u"\u094D ", u"~ "},
        {170, u"\u094D", u"~"},
    });
}

TEST(Tables, MarathiNukta) {
    const auto t = LCT::MarathiNuktaTable();
    ASSERT_EQ(t.size(), 10u);
    ExpectRows(t, {
        {1, u"\u0915\u093C ", u"\u0958"},
        {2, u"\u0916", u"\u0959"},
        {3, u"\u0917", u"\u095A"},
        {9, u"\u092F\u093C", u"\u095F"},
        {10, u"\u0930\u093C", u"\u0931"},
    });
}

TEST(Tables, Gujarati) {
    const auto t = LCT::GujaratiTable();
    ASSERT_EQ(t.size(), 100u);
    ExpectRows(t, {
        {1, u"\u0AB0\u0AC2", u"#"},
        {2, u"\u0AA6\u0ACD\u0AB0", u"$"},
        {3, u"\u0A9C\u0ACD\u0A9E\u0ACD", u"&"},
        {16, u"\u0A95\u0ACD\u0AB7", u"xa"},
        {17, u"\u0AB9\u0ACD\u0AAE", u"|"},
        {45, u"\u0A95", u"k"},
        {98, u"\u2018", u"\""},
        {99, u"\u2019", u"'"},
        {100, u"\u0ACD", u"\\"},
    });
}

TEST(Tables, Bengali) {
    const auto t = LCT::BengaliTable();
    ASSERT_EQ(t.size(), 75u);  // the rows with single-character sources, the ones the lookup uses
    ExpectRows(t, {
        {1, u"\u0964", u"|"},
        {2, u"\u2018", u"\u00D4"},
        {6, u"\u09CD", u"&"},
        {7, u"\u0986", u"Av"},
        {35, u"\u09A6", u"`"},
        {50, u"\u09DC", u"o"},  // precomposed rra, ya with nukta
        {52, u"\u09DF", u"q"},
        {70, u"\u09C7", u"\u2021"},
        {73, u"\u0982", u"s"},
        {74, u"\u0983", u"t"},
        {75, u"\u0981", u"u"},
    });
    for (const auto& row : t) EXPECT_EQ(row.source.size(), 1u);
}

TEST(Tables, LatinPlaceholders) {
    const auto t = LCT::NormalTable();
    ASSERT_EQ(t.size(), 76u);
    ExpectRows(t, {
        {1, u"A", u"\u54CE"},
        {2, u"B", u"\u6BD4"},
        {26, u"Z", u"\u5B57"},
        {27, u"a", u"\u963F"},
        {52, u"z", u"\u8D3C"},
        {53, u"0", u"\u96F6"},
        {62, u"9", u"\u4E5D"},
        {63, u"(", u"\u4F50"},
        {75, u"!", u"\u53F9"},
        {76, u"-", u"\u51CF"},
    });
    // ConvertNormalText applies all rows in one pass, which equals applying them one after the
    // other only while every source is one ASCII character and no placeholder is a source.
    std::set<char16_t> sources;
    std::set<char16_t> placeholders;
    for (const auto& row : t) {
        ASSERT_EQ(row.source.size(), 1u);
        ASSERT_EQ(row.result.size(), 1u);
        EXPECT_LT(row.source[0], 128);
        EXPECT_TRUE(sources.insert(row.source[0]).second);
        EXPECT_TRUE(placeholders.insert(row.result[0]).second);
    }
    for (char16_t p : placeholders) EXPECT_EQ(sources.count(p), 0u);
}

TEST(Tables, NoRowRecreatesItsOwnSource) {
    // The repeated replacement of the Marathi and Gujarati tables ends only if no result holds
    // its own source.
    for (auto table : {LCT::MarathiTable(), LCT::GujaratiTable()}) {
        for (const auto& row : table) {
            EXPECT_FALSE(row.source.empty());
            EXPECT_EQ(row.result.find(row.source), std::u16string_view::npos);
        }
    }
}
