// Bundles and web requests:
// - opening a bundle of 200 small assets and loading every asset, from a file and from memory
//   (the bundle loader opens up to three bundles with their dependencies per frame);
// - a 32 MiB download over loopback, pumped once per frame at 60 frames per second, against
//   the same download pumped as fast as possible (what per-frame pumping costs in throughput).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "engine/bundle/AssetBundle.h"
#include "engine/web/WebRequest.h"

namespace {

constexpr int kAssets = 200;

engine::Bytes SampleBundle() {
    engine::AssetBundleWriter w("assets/bench.package");
    std::string text(4096, 'x');
    for (int i = 0; i < kAssets; ++i) {
        if (i % 2) w.AddText("asset" + std::to_string(i), "textasset", text);
        else w.AddText("node" + std::to_string(i), "gameobject", R"({"name":"n","children":[{"name":"c"}]})");
    }
    return w.Write();
}

void LoadAll(engine::AssetBundle& b) {
    for (const auto& name : b.GetAllAssetNames()) benchmark::DoNotOptimize(b.LoadAsset(name));
}

void BM_BundleOpenAndLoadAllFromFile(benchmark::State& state) {
    auto path = (std::filesystem::temp_directory_path() / "lobby_bench_bundle.package").string();
    engine::Files::WriteBytes(path, SampleBundle());
    for (auto _ : state) {
        auto b = engine::AssetBundle::LoadFromFile(path);
        LoadAll(*b);
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
    std::filesystem::remove(path);
}
BENCHMARK(BM_BundleOpenAndLoadAllFromFile)->Unit(benchmark::kMicrosecond);

void BM_BundleOpenAndLoadAllFromMemory(benchmark::State& state) {
    engine::Bytes bytes = SampleBundle();
    for (auto _ : state) {
        auto b = engine::AssetBundle::LoadFromMemory(bytes);  // copies, as the unscrambling loader does
        LoadAll(*b);
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_BundleOpenAndLoadAllFromMemory)->Unit(benchmark::kMicrosecond);

// What the preloading task pays per bundle: open and read the index, load nothing.
void BM_BundleOpenOnly(benchmark::State& state) {
    auto path = (std::filesystem::temp_directory_path() / "lobby_bench_open.package").string();
    engine::Files::WriteBytes(path, SampleBundle());
    for (auto _ : state) benchmark::DoNotOptimize(engine::AssetBundle::LoadFromFile(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_BundleOpenOnly)->Unit(benchmark::kMicrosecond);

constexpr size_t kDownload = 32u << 20;

struct Server {
    Server() {
        std::signal(SIGPIPE, SIG_IGN);
        body.assign(kDownload, 'z');
        server.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/octet-stream");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        server.stop();
        thread.join();
    }
    httplib::Server server;
    std::string body;
    std::thread thread;
    int port = 0;
};

// state.range(0): frames per second of the pumping loop, 0 = pump without pause.
void BM_LoopbackDownload(benchmark::State& state) {
    Server server;
    const auto frame = state.range(0) > 0 ? std::chrono::microseconds(1000000 / state.range(0)) : std::chrono::microseconds(0);
    int64_t frames = 0;
    for (auto _ : state) {
        auto r = engine::WebRequest::Get("http://127.0.0.1:" + std::to_string(server.port) + "/big");
        while (!r->IsDone()) {
            engine::WebRequest::PumpAll();
            ++frames;
            if (frame.count()) std::this_thread::sleep_for(frame);
        }
        if (!r->Error().empty() || r->Bytes().size() != kDownload) state.SkipWithError(r->Error().c_str());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kDownload));
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoopbackDownload)->Arg(60)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
