// (d) 1,000 LuaComponentWithUpdate per-frame steps in one frame against a Lua loop calling the
// same 1,000 functions.
//
//   FrameOfComponents   one engine frame with 1,000 script components (each its own module and
//                       "Update" closure) and nothing else that does work
//   LuaLoop             a Lua loop calling the same 1,000 Update functions
//   LuaLoopPcall        the same loop with each call protected, as the host protects each step
//   EmptyFrame          one engine frame without the components (the frame's fixed cost)
// The ratio of (d) is FrameOfComponents / LuaLoop; the others show where the time goes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "lua/LuaComponent.h"
#include "lua/LuaExports.h"
#include "lua/LuaManager.h"

namespace {

constexpr int kComponents = 1000;

// Each component's module: a table with a counter and an Update that bumps it.
constexpr const char* kModule = R"(
local M = { n = 0 }
function M.Update() M.n = M.n + 1 end
Updates[#Updates + 1] = M.Update
return M
)";

struct Host {
    Host(bool withComponents) {
        engine::Runtime::Reset();
        InstallLuaHost();
        LuaManager::RunCommonEntry = false;
        LuaManager::ExtraSource = [](const std::string& name) -> std::optional<std::string> {
            if (name == "Bench/Spinner") return std::string(kModule);
            return std::nullopt;
        };
        LuaManager* m = LuaManager::Instance();
        m->DoString("Updates = {}", "");
        if (withComponents) {
            engine::Node* root = engine::Node::Create("Spinners");
            for (int i = 0; i < kComponents; ++i)
                LuaComponentWithUpdate::AddLuaComponent(engine::Node::Create("S" + std::to_string(i), root), "Bench/Spinner");
        }
        auto& rt = engine::Runtime::Get();
        rt.time.fixedDeltaTime = 1e9f;  // no fixed steps: the frames measure the per-frame steps
        rt.Frame(0.f);                  // first-frame steps
    }
    ~Host() {
        engine::Runtime::Reset();
        LuaManager::ExtraSource = nullptr;
        LuaManager::RunCommonEntry = true;
    }
};

void FrameOfComponents(benchmark::State& state) {
    Host host(true);
    auto& rt = engine::Runtime::Get();
    for (auto _ : state) rt.Frame(0.f);
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(FrameOfComponents);

void EmptyFrame(benchmark::State& state) {
    Host host(false);
    auto& rt = engine::Runtime::Get();
    for (auto _ : state) rt.Frame(0.f);
}
BENCHMARK(EmptyFrame);

void RunLoop(benchmark::State& state, const char* body) {
    Host host(true);
    LuaManager* m = LuaManager::Instance();
    auto loop = m->DoString(std::string("return function() local u = Updates for i = 1, #u do ") + body + " end end", "")
                    .front()
                    .AsFunction();
    if (m->Env().Get<luabind::LuaTable>("Updates").Length() != kComponents) state.SkipWithError("modules missing");
    for (auto _ : state) loop.Call();
    state.SetItemsProcessed(state.iterations() * kComponents);
}

void LuaLoop(benchmark::State& state) { RunLoop(state, "u[i]()"); }
BENCHMARK(LuaLoop);

void LuaLoopPcall(benchmark::State& state) { RunLoop(state, "pcall(u[i])"); }
BENCHMARK(LuaLoopPcall);

} // namespace
