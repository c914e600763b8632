// One frame of the loop with 10,000 active components whose per-frame step does nothing,
// against a plain loop over 10,000 virtual calls.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

namespace {
constexpr int kCount = 10000;

struct Idle : engine::Component {
    void Update() override { benchmark::ClobberMemory(); }
};

struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
};
struct PlainIdle : PlainBase {
    void Update() override { benchmark::ClobberMemory(); }
};

void BM_FrameWithIdleComponents(benchmark::State& state) {
    engine::Runtime::Reset();
    auto& rt = engine::Runtime::Get();
    rt.time.fixedDeltaTime = 1000.f;  // keep fixed steps out of the measurement
    for (int i = 0; i < kCount; ++i) engine::Node::Create("n")->AddComponent<Idle>();
    rt.Frame(0.016f);  // first-frame steps
    for (auto _ : state) rt.Frame(0.016f);
    state.SetItemsProcessed(state.iterations() * kCount);
    engine::Runtime::Reset();
}
BENCHMARK(BM_FrameWithIdleComponents);

void BM_PlainVirtualLoop(benchmark::State& state) {
    std::vector<std::unique_ptr<PlainBase>> objects;
    for (int i = 0; i < kCount; ++i) objects.push_back(std::make_unique<PlainIdle>());
    std::vector<PlainBase*> raw;
    for (auto& o : objects) raw.push_back(o.get());
    for (auto _ : state)
        for (auto* o : raw) o->Update();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainVirtualLoop);
} // namespace

namespace {
// The same virtual calls on objects of a component's size, allocated between other objects the
// way nodes, transforms and components are: separates memory layout from loop overhead.
struct PaddedIdle : PlainBase {
    char pad[200];
    void Update() override { benchmark::ClobberMemory(); }
};
void BM_PlainVirtualLoopScattered(benchmark::State& state) {
    std::vector<std::shared_ptr<PlainBase>> objects;
    std::vector<std::shared_ptr<std::array<char, 400>>> spacers;
    for (int i = 0; i < kCount; ++i) {
        spacers.push_back(std::make_shared<std::array<char, 400>>());
        objects.push_back(std::make_shared<PaddedIdle>());
    }
    std::vector<PlainBase*> raw;
    for (auto& o : objects) raw.push_back(o.get());
    for (auto _ : state)
        for (auto* o : raw) o->Update();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainVirtualLoopScattered);
} // namespace
