#pragma once
// Prepares text for the display fonts: Indic scripts are reordered and mapped to the code points
// of fonts with ready-made glyphs, Arabic is letter-joined, other languages pass unchanged.
//
// All text is UTF-16; searching and replacing is ordinal on code units, with no normalisation
// (the tables hold precomposed and decomposed nukta letters that normalisation would merge).
// Every operation is a pure function of its arguments and the built-in tables, which are
// compiled in and never change, so any thread may call them.
#include <span>
#include <string>
#include <string_view>

class LanguageConvertTools {
public:
    // One substitution row of the Hindi table.
    struct GSUB {
        std::u16string_view source;
        std::u16string_view dest;
    };
    // One row of a pair of parallel arrays: `source` (array one) becomes `result` (array two).
    struct TableRow {
        std::u16string_view source;
        std::u16string_view result;
    };

    // The dispatcher: "Ara" letter-joins, "Hin", "Mar", "Guj", "Ben" convert for their fonts with
    // placeholders such as "{0}" and rich-text tags kept apart; any other code returns the text.
    static std::u16string ConvertText(std::u16string_view languageType, std::u16string_view text);

    // Latin letters, digits and some punctuation become Chinese placeholder characters, which the
    // legacy fonts draw as the characters they stand for.
    static std::u16string ConvertNormalText(std::u16string_view text);

    static std::u16string ConvertHindiToSiddhanta(std::u16string_view text);

    static std::u16string ConvertMarathiToKritidev(std::u16string_view unicodeText);
    // The Marathi steps for one chunk, using the first `arrayOneLengthMar` table rows.
    static std::u16string MarReplaceSymbols(std::u16string_view textMarathi, int arrayOneLengthMar);

    static std::u16string ConvertGujaratiToSaumil(std::u16string_view unicodeText);
    // The Gujarati steps, using the first `arrayOneLength` table rows.
    static std::u16string ReplaceSymbols(std::u16string_view textGujarati, int arrayOneLength);

    static std::u16string ConvertBengaliToBijoy(std::u16string_view unicodeText);
    static std::u16string ConvertBengaliText(std::u16string_view line);
    // The reordering pass: pre-base vowel signs in front of their cluster, reph behind it.
    static std::u16string ConvertBengaliText1(std::u16string_view w);
    static bool ConvertBengaliText2(std::u16string_view e);  // the virama
    static bool ConvertBengaliText3(std::u16string_view e);  // consonant-like
    static bool ConvertBengaliText4(std::u16string_view e);  // pre-base vowel sign
    // The result of the first Bengali row whose source equals `text`, else `text` itself.
    static std::u16string FindBijoyCode(std::u16string_view text);

    // The one-character string at `index`, or empty when `index` is outside `text`.
    static std::u16string GetChar(std::u16string_view text, long long index);

    // The tables, in row order.
    static std::span<const GSUB> gsub();
    static std::span<const TableRow> MarathiTable();       // arrayOneMar / arrayTwoMar
    static std::span<const TableRow> MarathiNuktaTable();  // the nukta rows applied first
    static std::span<const TableRow> GujaratiTable();      // arrayOneGuj / arrayTwoGuj
    static std::span<const TableRow> BengaliTable();       // arrayOneBen / arrayTwoBen
    static std::span<const TableRow> NormalTable();        // normalArray1 / normalArray2
};
