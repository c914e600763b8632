// The four Indic conversions on a 50-character UI string and on a 20,000-character text, each
// beside its floor: one find pass per table row over the same text, replacing nothing.
#include "text/LanguageConvertTools.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using LCT = LanguageConvertTools;

// BM_Convert times a whole conversion, and BM_Floor only the searches for the same script's table
// sources. Args gives both the same script and length pairs, so each conversion has a floor
// measured on identical text. The script travels as an integer in range(0) and is cast back to
// Script, which then selects the phrase, the table and the converter.
const std::u16string_view kHindi =
    u"अपने मित्रों को आमंत्रित करें और साथ में खेलें। प्रतिदिन लॉगिन करके मुफ्त सिक्के जीतिए! कर्म स्थिति ";
const std::u16string_view kMarathi =
    u"मित्रांना आमंत्रित करा आणि एकत्र खेळा. दररोज लॉगिन करून मोफत नाणी जिंका! कर्म स्थिती ";
const std::u16string_view kGujarati =
    u"તમારા મિત્રોને આમંત્રિત કરો અને સાથે રમો. દરરોજ લૉગિન કરીને મફત સિક્કા જીતો! કર્મ સ્થિતિ ";
const std::u16string_view kBengali =
    u"আপনার বন্ধুদের আমন্ত্রণ জানান এবং একসাথে খেলুন। প্রতিদিন লগইন করে বিনামূল্যে কয়েন জিতুন! কর্ম স্থিতি ";

// Repeats the phrase until it is long enough, then cuts it, so the length is exact in UTF-16 units
// but the last word may be split. The phrase must not be empty, or the loop would never end.
std::u16string TextOf(std::u16string_view phrase, size_t length) {
    std::u16string text;
    while (text.size() < length) text.append(phrase);
    text.resize(length);
    return text;
}

enum Script { Hindi, Marathi, Gujarati, Bengali };

std::u16string_view PhraseOf(Script s) {
    switch (s) {
    case Hindi: return kHindi;
    case Marathi: return kMarathi;
    case Gujarati: return kGujarati;
    default: return kBengali;
    }
}

std::vector<std::u16string_view> SourcesOf(Script s) {
    std::vector<std::u16string_view> sources;
    if (s == Hindi) {
        for (const auto& row : LCT::gsub()) sources.push_back(row.source);
    } else {
        // The conditional needs one common type for its three tables. Hindi's rows come from
        // gsub() and are read in their own branch.
        const auto rows = s == Marathi ? LCT::MarathiTable() : s == Gujarati ? LCT::GujaratiTable() : LCT::BengaliTable();
        for (const auto& row : rows) sources.push_back(row.source);
    }
    return sources;
}

std::u16string Convert(Script s, const std::u16string& text) {
    switch (s) {
    case Hindi: return LCT::ConvertHindiToSiddhanta(text);
    case Marathi: return LCT::ConvertMarathiToKritidev(text);
    case Gujarati: return LCT::ConvertGujaratiToSaumil(text);
    default: return LCT::ConvertBengaliToBijoy(text);
    }
}

void BM_Convert(benchmark::State& state) {
    const auto script = Script(state.range(0));
    const std::u16string text = TextOf(PhraseOf(script), size_t(state.range(1)));
    // The input is const and each pass converts it afresh, so no iteration receives text that is
    // already converted.
    for (auto _ : state) {
        auto out = Convert(script, text);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(1));
}

void BM_Floor(benchmark::State& state) {
    const auto script = Script(state.range(0));
    const std::u16string text = TextOf(PhraseOf(script), size_t(state.range(1)));
    const std::u16string_view view(text);
    const auto sources = SourcesOf(script);
    for (auto _ : state) {
        size_t hits = 0;
        for (std::u16string_view source : sources) {
            // The search resumes after the whole match, so overlapping matches count once: "aa" in
            // "aaa" is one hit. Sources must be non-empty, because the position advances by their
            // length.
            for (size_t pos = view.find(source); pos != std::u16string_view::npos; pos = view.find(source, pos + source.size())) {
                ++hits;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    // Items are characters, which makes the rates for 50 and 20,000 characters directly
    // comparable.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(1));
}

void Args(benchmark::internal::Benchmark* b) {
    for (int script : {Hindi, Marathi, Gujarati, Bengali}) {
        for (int length : {50, 20000}) b->Args({script, length});
    }
    b->ArgNames({"script", "chars"});
}

} // namespace

BENCHMARK(BM_Convert)->Apply(Args);
BENCHMARK(BM_Floor)->Apply(Args);
