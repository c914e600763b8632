// The version comparison alone: a 50,000-entry version file from the server against a local one of
// the same size (1,000 entries changed, 100 dropped, 100 new), against pugixml parsing both files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <pugixml.hpp>

#include <nlohmann/json.hpp>

#include "AssetUpdate/AssetVersionCompare.h"
#include "AssetUpdate/BundleCommon.h"
#include "AssetUpdate/BundleXmlDataEditor.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/Log.h"

namespace fs = std::filesystem;
using namespace Bundle;

namespace {
// One Fixture, built on first use and shared by both benchmarks, writes a small application folder
// and the two version files. The comparison receives the server file by path, while the local one
// is placed where BundleCommon::UserVersionPath() points. A master copy of the local file is kept
// apart, and the live one is restored from it before every comparison.
constexpr int kEntries = 50000;

struct Fixture {
    std::string dir, local, remote, localCopy;
    Fixture() {
        dir = (fs::temp_directory_path() / ("update_bench_" + std::to_string(::getpid()))).string();
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(dir);
        engine::Files::CreateDirectories(dir + "/data");
        engine::Files::CreateDirectories(dir + "/builtin/GameResData");
        engine::Files::WriteText(dir + "/builtin/AppID.txt", "1");
        engine::Files::WriteText(dir + "/builtin/GameResData/GameResDataBase_AppID1.json", R"({"AppGameID": 1})");
        // Both application paths are set before UserVersionPath() is called further down.
        engine::Application::builtInPath = dir + "/builtin";
        engine::Application::persistentDataPath = dir + "/data";
        std::vector<BundleDataConfig> l, r;
        for (int i = 0; i < kEntries; ++i) {
            std::string path = "assets/game" + std::to_string(i % 40) + "/item" + std::to_string(i) + ".package";
            std::string name = "assets_game" + std::to_string(i % 40) + "_item" + std::to_string(i) + ".package";
            BundleDataConfig e{name, "/" + path + "_compress", "md5_" + std::to_string(i * 7919), 40000 + i, {}};
            // The local entry is stored before the checksum is altered, so only the server's list
            // gets the "x". Entries 0 and 50 are missing locally, and 49900 and 49950 are missing
            // on the server, which leaves 996 names present in both lists with different
            // checksums. Each list holds 49,900 entries.
            if (i >= 100) l.push_back(e);                 // the first 100 are new on the server
            if (i % 50 == 0) e.mMD5 += "x";               // 1,000 changed
            if (i < kEntries - 100) r.push_back(e);      // the last 100 are dropped
        }
        localCopy = dir + "/local.xml";
        remote = dir + "/data/TempRemoteVersion.Cfg";
        local = BundleCommon::UserVersionPath();
        engine::Log::SetHistoryCapacity(0);
        BundleXmlDataEditor::SaveDataGroupToXml(l, localCopy);
        BundleXmlDataEditor::SaveDataGroupToXml(r, remote);
    }
    ~Fixture() { fs::remove_all(dir); }
};

// The first call builds the files, outside any timed loop. The static is destroyed at normal exit,
// which removes the folder.
Fixture& F() {
    static Fixture f;
    return f;
}

void BM_CompareVersion50k(benchmark::State& state) {
    auto& f = F();
    size_t listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Gives every pass the same local file, whatever the previous comparison did to it.
        fs::copy_file(f.localCopy, f.local, fs::copy_options::overwrite_existing);
        // Constructed while the clock is stopped, but destroyed at the end of the iteration, when
        // it is running again.
        AssetVersionCompare cmp;
        cmp.FinishCallBack = [&](bool, bool, const std::vector<BundleDataConfig>& list, const std::string&) {
            listed = list.size();
        };
        state.ResumeTiming();
        cmp.CompareVersion(f.remote);
    }
    state.counters["listed"] = double(listed);
}
BENCHMARK(BM_CompareVersion50k)->Unit(benchmark::kMillisecond);

void BM_PugixmlParseBoth50k(benchmark::State& state) {
    auto& f = F();
    for (auto _ : state) {
        pugi::xml_document a, b;
        // Parses the master copy and not the live local file, so the input does not depend on
        // whether a comparison ran before.
        benchmark::DoNotOptimize(a.load_file(f.localCopy.c_str()));
        benchmark::DoNotOptimize(b.load_file(f.remote.c_str()));
    }
}
BENCHMARK(BM_PugixmlParseBoth50k)->Unit(benchmark::kMillisecond);
} // namespace
