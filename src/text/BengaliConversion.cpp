// Bengali: Unicode Bengali to the codes of a legacy 8-bit Bengali font. The text is reordered in
// one left-to-right pass (pre-base vowel signs in front of their cluster, reph behind it) and
// then mapped one character at a time.
#include "text/LanguageConvertTools.h"
#include "text/TextReplace.h"

#include <algorithm>
#include <array>

namespace {

constexpr LanguageConvertTools::TableRow kBengaliRows[] = {
#include "text/tables/BengaliTable.inc"
};

constexpr char16_t kVirama = u'\u09CD';
constexpr char16_t kRa = u'\u09B0';

constexpr bool IsPreBaseSign(char16_t c) { return c == u'\u09BF' || c == u'\u09C8' || c == u'\u09C7'; }

constexpr bool IsConsonantLike(char16_t c) {
    // ka..na without the unassigned U+09A9, pa..ra, la, sha..ha; ya with nukta; the signs
    // candrabindu, anusvara, visarga and khanda ta. The precomposed rra (U+09DC) and rha
    // (U+09DD) are not in the class.
    return (c >= u'\u0995' && c <= u'\u09A8') || (c >= u'\u09AA' && c <= u'\u09B0') || c == u'\u09B2' ||
           (c >= u'\u09B6' && c <= u'\u09B9') || c == u'\u09DF' || c == u'\u0981' || c == u'\u0982' ||
           c == u'\u0983' || c == u'\u09CE';
}

// The one-character string of the text at an index, as a code unit; 0 stands for the empty
// string outside the text, which belongs to no class.
struct CharAt {
    const std::u16string& text;
    char16_t operator()(long long index) const {
        return index < 0 || static_cast<unsigned long long>(index) >= text.size() ? char16_t(0)
                                                                                   : text[size_t(index)];
    }
};

bool IsVirama(char16_t c) { return c == kVirama; }
bool IsConsonant(char16_t c) { return c != 0 && IsConsonantLike(c); }
bool IsPreBase(char16_t c) { return c != 0 && IsPreBaseSign(c); }

bool IsSingle(std::u16string_view e, bool (*test)(char16_t)) { return e.size() == 1 && test(e[0]); }

// Single-character rows indexed by code unit; the first row of a character wins.
struct BijoyLookup {
    std::array<short, 65536> row;
    BijoyLookup() {
        row.fill(-1);
        for (size_t i = 0; i < std::size(kBengaliRows); ++i) {
            const auto source = kBengaliRows[i].source;
            if (source.size() == 1 && row[source[0]] < 0) row[source[0]] = short(i);
        }
    }
};

const BijoyLookup& Lookup() {
    static const BijoyLookup lookup;
    return lookup;
}

} // namespace

std::span<const LanguageConvertTools::TableRow> LanguageConvertTools::BengaliTable() { return kBengaliRows; }

std::u16string LanguageConvertTools::ConvertBengaliToBijoy(std::u16string_view unicodeText) {
    return ConvertBengaliText(unicodeText);
}

std::u16string LanguageConvertTools::ConvertBengaliText(std::u16string_view line) {
    if (line.empty()) return {};
    std::u16string text(line);
    std::u16string scratch;
    // Two-part vowel signs are drawn as the e-sign before the consonant and the second part
    // after it; a dagger in the input must not read as the font's e-sign.
    text_detail::ReplaceAll(text, u"\u09CB", u"\u09C7\u09BE", scratch);
    text_detail::ReplaceAll(text, u"\u2021", u"\u2020", scratch);
    text_detail::ReplaceAll(text, u"\u09CC", u"\u09C7\u09D7", scratch);
    const std::u16string ordered = ConvertBengaliText1(text);

    const auto& lookup = Lookup();
    std::u16string out;
    out.reserve(ordered.size() * 2);
    for (char16_t c : ordered) {
        const short row = lookup.row[c];
        if (row < 0) out.push_back(c);
        else out.append(kBengaliRows[size_t(row)].result);
    }
    return out;
}

std::u16string LanguageConvertTools::ConvertBengaliText1(std::u16string_view input) {
    std::u16string w(input);
    const CharAt at{w};
    const long long length = static_cast<long long>(w.size());  // the reordering keeps the length
    long long i = 0;
    long long barrier = 0;
    while (i < length) {
        if (IsPreBase(at(i))) {
            // Walk back over virama-joined consonants, two places at a time, short of the barrier.
            long long j = 0;
            while (true) {
                const long long k = i - 1 + j;
                if (k <= barrier || k < 0 || !IsConsonant(at(k))) break;
                if (!IsVirama(at(i - 2 + j))) break;
                j -= 2;
            }
            // The cluster starts at s; a cluster that would start before the text (a sign that
            // opens the text, or a virama there) starts at 0, so an opening sign stays put.
            const long long s = std::max(0LL, i + j - 1);
            std::rotate(w.begin() + s, w.begin() + i, w.begin() + i + 1);
            barrier = i + 1;
        } else if (i < length - 1 && IsVirama(at(i)) && at(i - 1) == kRa && !IsVirama(at(i - 2))) {
            // Reph: find the cluster that follows, up to its last consonant k.
            long long j = 1;
            while (IsConsonant(at(i + j)) && IsVirama(at(i + j + 1))) j += 2;
            const long long k = i + j;
            const long long v = IsConsonant(at(k)) && IsPreBase(at(k + 1)) ? 1 : 0;
            // A cluster cut short by the end of the text ends with the text.
            j = std::min(j, length - 1 - i - v);
            // ra, virama, cluster (j), sign (v)  ->  sign, cluster, ra, virama
            const auto first = w.begin() + (i - 1);
            std::rotate(first, first + 2, first + 2 + j + v);
            if (v == 1) std::rotate(first, first + j, first + j + 1);
            i = i + v + j;
            barrier = i + 1;
        }
        ++i;
    }
    return w;
}

bool LanguageConvertTools::ConvertBengaliText2(std::u16string_view e) { return IsSingle(e, IsVirama); }
bool LanguageConvertTools::ConvertBengaliText3(std::u16string_view e) { return IsSingle(e, IsConsonant); }
bool LanguageConvertTools::ConvertBengaliText4(std::u16string_view e) { return IsSingle(e, IsPreBase); }

std::u16string LanguageConvertTools::FindBijoyCode(std::u16string_view text) {
    for (const TableRow& row : kBengaliRows) {
        if (row.source == text) return std::u16string(row.result);
    }
    return std::u16string(text);
}
