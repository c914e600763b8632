// Content formats: unpacking an LZMA-alone file against the xz tool, and merging changed entries
// into a large version file against plain pugixml loading and saving the same document.
#include "AssetUpdate/BundleXmlDataEditor.h"
#include "AssetUpdate/ZipCompressTool.h"
#include "engine/Files.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using Bundle::BundleDataConfig;
using Bundle::BundleXmlDataEditor;
using Bundle::ZipCompressTool;

namespace {
// Each benchmark takes its input from LzmaFile or VersionFile, which generate a file on the first
// call and return the same path afterwards. Those calls come before the timed loops, so whichever
// benchmark runs first builds the file without counting the cost. Generators start from fixed
// seeds, so runs with the same standard library work on the same data. The merge benchmarks
// rewrite a separate copy, which they restore from the generated original before each pass.
const fs::path& WorkDir() {
    // Never destroyed, so the exit handler can still read it.
    static const fs::path* dir = [] {
        // The process id in the name keeps two simultaneous runs out of each other's files.
        auto* d = new fs::path(fs::temp_directory_path() / ("formats_bench_" + std::to_string(::getpid())));
        fs::create_directories(*d);
        // Registering only stores the handler. Its own call to WorkDir() happens at exit, when the
        // static is already initialised. The error_code overload matters because an exception
        // leaving an exit handler would terminate the process.
        std::atexit([] { std::error_code ec; fs::remove_all(WorkDir(), ec); });
        return d;
    }();
    return *dir;
}

// The command goes through the shell, which the callers need for their output redirection. Any
// non-zero status throws, so a missing or failing xz stops the run instead of giving a meaningless
// time.
void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

// 64 MiB of script-like text (a vocabulary of generated words, skewed choice, numbers), packed
// once by the xz tool at its default level.
const std::string& LzmaFile() {
    static const std::string path = [] {
        std::mt19937 rng(1234);
        std::vector<std::string> words;
        for (int i = 0; i < 2000; ++i) {
            std::string w;
            // Word lengths run from 2 to 10 letters, since rng() % 9 gives 0 to 8.
            int len = 2 + int(rng() % 9);
            for (int k = 0; k < len; ++k) w += char('a' + rng() % 26);
            words.push_back(w);
        }
        const char* seps[] = {" ", " = ", "(", ")\n", ", ", ".", "\n\t", " == "};
        std::string text;
        const size_t size = size_t(64) << 20;
        // The spare 64 bytes cover the overshoot: one pass adds at most 10 letters, a 4-character
        // separator and 5 digits, so the text ends at most 18 bytes past size and never
        // reallocates.
        text.reserve(size + 64);
        // With p = 0.01 the mean index is 99, so early words dominate the text and give the
        // compressor realistic repetition. The distribution has no upper bound, hence the modulo
        // by the vocabulary size.
        std::geometric_distribution<int> pick(0.01);
        while (text.size() < size) {
            text += words[size_t(pick(rng)) % words.size()];
            text += seps[rng() % 8];
            if (rng() % 16 == 0) text += std::to_string(rng() % 100000);
        }
        // Cuts the overshoot, possibly in the middle of a word, so the content is exactly
        // 67,108,864 bytes.
        text.resize(size);
        std::string raw = (WorkDir() / "content.bin").string();
        std::string lz = (WorkDir() / "content.bin_compress").string();
        engine::Files::WriteText(raw, text);
        // The format option selects the older .lzma container instead of xz's default .xz. With -c
        // the packed data goes to standard output and the input file is left in place, which is
        // why it is removed separately.
        Shell("xz --format=lzma -6 -c '" + raw + "' > '" + lz + "'");
        fs::remove(raw);
        return lz;
    }();
    return path;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_UnpackLzma_Ours(benchmark::State& state) {
    const std::string& in = LzmaFile();
    std::string out = (WorkDir() / "ours.bin").string();
    for (auto _ : state) ZipCompressTool::DecompressFileLZMA(in, out);
    // Throughput counts unpacked bytes, not packed ones. The size is read after the loop because
    // the output is only known to exist once an iteration has written it.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(out)));
}
BENCHMARK(BM_UnpackLzma_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_UnpackLzma_XzTool(benchmark::State& state) {
    const std::string& in = LzmaFile();
    std::string out = (WorkDir() / "tool.bin").string();
    // The measured time includes starting a shell and the xz process, as well as writing the
    // output file.
    for (auto _ : state) Shell("xz --format=lzma -dc '" + in + "' > '" + out + "'");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(out)));
}
// Wall-clock time is needed here: the work happens in a child process, whose CPU time is not part
// of this process's own. The sibling benchmarks use it too, so the figures compare.
BENCHMARK(BM_UnpackLzma_XzTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Both in turn within each iteration; the counter is our time over the tool's.
void BM_UnpackLzma_Ratio(benchmark::State& state) {
    // Alternating the two within an iteration spreads slow changes in machine load over both
    // sides, which separate benchmarks cannot do.
    const std::string& in = LzmaFile();
    std::string ours = (WorkDir() / "ours.bin").string(), tool = (WorkDir() / "tool.bin").string();
    double tOurs = 0, tTool = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ZipCompressTool::DecompressFileLZMA(in, ours);
        tOurs += Seconds(t0);
        auto t1 = std::chrono::steady_clock::now();
        Shell("xz --format=lzma -dc '" + in + "' > '" + tool + "'");
        tTool += Seconds(t1);
    }
    state.counters["ours_s"] = tOurs / double(state.iterations());
    state.counters["xz_s"] = tTool / double(state.iterations());
    // This is a ratio of totals, not a mean of per-iteration ratios: 3 s against 2 s over the
    // whole run gives 1.5, and longer iterations weigh more.
    state.counters["ours_over_xz"] = tOurs / tTool;
}
BENCHMARK(BM_UnpackLzma_Ratio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

constexpr int kEntries = 20000;
constexpr int kChanged = 1000;

// The index is part of the name, so names are unique, while the game number cycles through 40
// values: index 85 gives game105 and item85.
std::string EntryName(int i) { return "zentrik_gameresources_game" + std::to_string(100 + i % 40) + "_prefab_item" + std::to_string(i) + ".unity3d"; }

// Gives 32 random hex digits that are not a hash of anything. The generator is passed by
// reference, so each call advances the caller's sequence and successive entries differ.
std::string Md5Like(std::mt19937& rng) {
    static const char* hex = "0123456789abcdef";
    std::string s(32, '0');
    for (auto& c : s) c = hex[rng() % 16];
    return s;
}

// A 20,000-entry version file as the content build writes it.
const std::string& VersionFile() {
    static const std::string path = [] {
        std::mt19937 rng(99);
        std::vector<BundleDataConfig> group;
        group.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            BundleDataConfig c;
            c.mDataName = EntryName(i);
            c.RelativePath = "/" + c.mDataName + "_compress";
            c.mMD5 = Md5Like(rng);
            c.mFileSize = int64_t(rng() % 5000000);
            // Each entry gets 0 to 3 dependencies, drawn independently, so a name can repeat or be
            // the entry's own.
            for (int d = int(rng() % 4); d > 0; --d) c.mDependDataGroup.push_back(EntryName(int(rng() % kEntries)));
            group.push_back(std::move(c));
        }
        std::string p = (WorkDir() / "VersionConfig.Cfg.original").string();
        BundleXmlDataEditor::SaveDataGroupToXml(group, p);
        return p;
    }();
    return path;
}

// Names are drawn with replacement from those in the version file, so no entry is new to it, and
// some can occur twice: 1,000 draws from 20,000 give about 975 distinct names on average. The seed
// differs from VersionFile's, so the checksums do not simply replay that file's sequence. The
// dependency lists stay empty.
std::vector<BundleDataConfig> ChangedEntries() {
    std::mt19937 rng(5);
    std::vector<BundleDataConfig> changed;
    for (int k = 0; k < kChanged; ++k) {
        BundleDataConfig c;
        c.mDataName = EntryName(int(rng() % kEntries));
        c.RelativePath = "/" + c.mDataName + "_compress";
        c.mMD5 = Md5Like(rng);
        c.mFileSize = int64_t(rng() % 5000000);
        changed.push_back(std::move(c));
    }
    return changed;
}

void BM_VersionFile_PugixmlLoadSave(benchmark::State& state) {
    const std::string& original = VersionFile();
    std::string out = (WorkDir() / "pugixml_copy.Cfg").string();
    for (auto _ : state) {
        // A fresh document per iteration means that each pass pays for parsing and for freeing the
        // tree.
        pugi::xml_document doc;
        if (!doc.load_file(original.c_str())) throw std::runtime_error("load failed");
        if (!doc.save_file(out.c_str())) throw std::runtime_error("save failed");
    }
}
BENCHMARK(BM_VersionFile_PugixmlLoadSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VersionFile_LoadAll(benchmark::State& state) {
    const std::string& original = VersionFile();
    for (auto _ : state) {
        // The vector is destroyed at the end of each iteration, so releasing its entries is part
        // of the measured time.
        auto entries = BundleXmlDataEditor::LoadAllDataGroup(original);
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_VersionFile_LoadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// Subtracting this result from the load-and-save one gives a rough cost for pugixml's save alone.
void BM_VersionFile_PugixmlLoad(benchmark::State& state) {
    const std::string& original = VersionFile();
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_file(original.c_str())) throw std::runtime_error("load failed");
    }
}
BENCHMARK(BM_VersionFile_PugixmlLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VersionFile_Merge1000(benchmark::State& state) {
    const std::string& original = VersionFile();
    std::string path = (WorkDir() / "VersionConfig.Cfg").string();
    auto changed = ChangedEntries();
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the unmerged file while the clock is stopped. Without it, every pass after the
        // first would merge entries that the file already contains.
        fs::copy_file(original, path, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        BundleXmlDataEditor::SaveDataGroupToXml(changed, path);
    }
}
BENCHMARK(BM_VersionFile_Merge1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VersionFile_LoadAndMerge1000(benchmark::State& state) {
    const std::string& original = VersionFile();
    std::string path = (WorkDir() / "VersionConfig.Cfg").string();
    auto changed = ChangedEntries();
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(original, path, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        // Reads the freshly restored copy, before the merge changes it. The entries stay in memory
        // during the merge and are not passed to it, so this times two independent calls.
        auto entries = BundleXmlDataEditor::LoadAllDataGroup(path);
        benchmark::DoNotOptimize(entries);
        BundleXmlDataEditor::SaveDataGroupToXml(changed, path);
    }
}
BENCHMARK(BM_VersionFile_LoadAndMerge1000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
