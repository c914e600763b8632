// Per-frame costs of the headless world pieces: animators, particle systems, character moves,
// camera conversions and 2D point queries.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"

using namespace engine;

namespace {
// Two looping states linked in both directions by one Bool: setting Run leads from Idle to Run,
// clearing it leads back, each with a transition duration of 0.1. The callers share the one parsed
// controller among their animators.
std::shared_ptr<AnimatorController> Controller() {
    return AnimatorController::FromJson(nlohmann::json::parse(R"({"parameters": [{"name": "Run", "type": "Bool"}],
      "layers": [{"name": "Base Layer", "states": [
        {"name": "Idle", "clip": {"name": "idle", "length": 1, "wrapMode": "Loop"},
         "transitions": [{"to": "Run", "conditions": [{"mode": "If", "parameter": "Run"}], "duration": 0.1}]},
        {"name": "Run", "clip": {"name": "run", "length": 0.8, "wrapMode": "Loop"},
         "transitions": [{"to": "Idle", "conditions": [{"mode": "IfNot", "parameter": "Run"}], "duration": 0.1}]}]}]})"));
}
} // namespace

// One frame of the loop with N animators switching states now and then.
static void BM_AnimatorFrame(benchmark::State& state) {
    // Each benchmark resets the runtime before building its scene and again at the end, so that
    // one run's nodes are not carried into the next.
    Runtime::Reset();
    auto ctrl = Controller();
    std::vector<Animator*> animators;
    for (int i = 0; i < state.range(0); ++i) {
        auto* a = Node::Create("a")->AddComponent<Animator>();
        a->SetRuntimeAnimatorController(ctrl);
        animators.push_back(a);
    }
    int frame = 0;
    for (auto _ : state) {
        // Every 30th frame flips Run on each seventh animator: set at frame 30, cleared at 60, set
        // again at 90. With 100 animators that touches indices 0 to 98, 15 of them, and the
        // SetBool calls are part of the measured time.
        if (++frame % 30 == 0)
            for (size_t i = 0; i < animators.size(); i += 7) animators[i]->SetBool("Run", (frame / 30) % 2 == 1);
        Runtime::Get().Frame(1.f / 30);
    }
    // An item is one animator for one frame, which makes the rates for 100 and 1000 animators
    // comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Runtime::Reset();
}
BENCHMARK(BM_AnimatorFrame)->Arg(100)->Arg(1000);

// One frame of the loop with N particle systems emitting 50 per second with bursts.
static void BM_ParticlesFrame(benchmark::State& state) {
    Runtime::Reset();
    for (int i = 0; i < state.range(0); ++i) {
        auto* ps = Node::Create("fx")->AddComponent<ParticleSystem>();
        ps->emission.rateOverTime = 50;
        ps->emission.SetBursts({{0.5f, 20, 0, 1.f}});
        // At 50 per second and a lifetime of 2, steady emission alone heads for about 100 live
        // particles per system, so the first iterations have less to do than later ones.
        ps->main.startLifetime = 2;
    }
    for (auto _ : state) Runtime::Get().Frame(1.f / 30);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Runtime::Reset();
}
BENCHMARK(BM_ParticlesFrame)->Arg(10)->Arg(100);

// A character's simple move among N boxes.
static void BM_CharacterSimpleMove(benchmark::State& state) {
    Runtime::Reset();
    for (int i = 0; i < state.range(0); ++i) {
        Node* n = Node::Create("box");
        // Boxes stand in rows of 20, 3 units apart, the first row at z = 5: box 25 lands at (15,
        // 0.5, 8).
        n->transform().SetPosition({float(i % 20) * 3.f, 0.5f, float(i / 20) * 3.f + 5.f});
        n->AddComponent<BoxCollider>();
    }
    Node* hero = Node::Create("hero");
    auto* cc = hero->AddComponent<CharacterController>();
    cc->center = {0, 1, 0};
    float x = 0;
    for (auto _ : state) {
        x += 1;
        // The sideways speed swings between -3 and 3 over about 628 iterations while the forward
        // speed stays 2, so the path varies.
        cc->SimpleMove({std::sin(x * 0.01f) * 3.f, 0, 2.f});
        // With 200 boxes the last row is at z = 32. Past 40 the hero starts over, which keeps it
        // among the boxes however many iterations run.
        if (hero->transform().position().z > 40) hero->transform().SetPosition({0, 0, 0});
    }
    Runtime::Reset();
}
BENCHMARK(BM_CharacterSimpleMove)->Arg(10)->Arg(200);

// Measures a round trip, screen to world and back, from a moved and tilted camera. The second call
// takes the first one's result, so neither can be dropped while the final point is kept.
static void BM_CameraScreenToWorld(benchmark::State& state) {
    Runtime::Reset();
    Node* n = Node::Create("cam");
    n->transform().SetPosition({1, 2, -10});
    n->transform().SetEulerAngles({10, 20, 0});
    auto* cam = n->AddComponent<Camera>();
    float i = 0;
    for (auto _ : state) {
        i += 1;
        Vector3 w = cam->ScreenToWorldPoint({std::fmod(i, 1280.f), 360, 10});
        benchmark::DoNotOptimize(cam->WorldToScreenPoint(w));
    }
    Runtime::Reset();
}
BENCHMARK(BM_CameraScreenToWorld);

static void BM_OverlapPoint2D(benchmark::State& state) {
    Runtime::Reset();
    for (int i = 0; i < state.range(0); ++i) {
        Node* n = Node::Create("c");
        // A grid with 30 circles per row at unit spacing: circle 45 sits at (15, 1).
        n->transform().SetPosition({float(i % 30), float(i / 30), 0});
        n->AddComponent<CircleCollider2D>();
    }
    float i = 0;
    for (auto _ : state) {
        i += 1;
        // Queries walk an area 30 wide and 10 high; at i = 31 the point is (1, 1.47). The rows for
        // 100 circles end at y = 3, so many of those queries lie above the grid, while 1000
        // circles cover the whole area.
        benchmark::DoNotOptimize(Physics2D::OverlapPointAll({std::fmod(i, 30.f), std::fmod(i * 0.37f, 10.f)}));
    }
    Runtime::Reset();
}
BENCHMARK(BM_OverlapPoint2D)->Arg(100)->Arg(1000);
