// UI costs that grow with the screen: a pointer raycast over a canvas of 600 graphics (a list of
// rows, each a background, an icon and a label), a frame of the canvas with one label changing,
// and a full rebuild of a 200-character label.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {
using namespace engine;
using namespace engine::ui;

// Builds a list screen in the global runtime and keeps raw pointers to the parts that the
// benchmarks drive. The constructor resets the runtime, so nothing from an earlier benchmark
// remains, and runs one frame, so first-frame work stays out of the timings. The destructor resets
// it again, so the pointers must not outlive the object.
struct Screen600 {
    Node* canvas = nullptr;
    EventSystem* events = nullptr;
    std::vector<Text*> labels;
    Screen600() {
        Runtime::Reset();
        Runtime::Get().screen.width = 1080;
        Runtime::Get().screen.height = 1920;
        canvas = Node::Create("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        events = Node::Create("EventSystem")->AddComponent<EventSystem>();
        for (int i = 0; i < 200; ++i) {
            Node* row = Node::Create("Row" + std::to_string(i), canvas);
            auto* rt = EnsureRectTransform(row);
            rt->SetSizeDelta({1000, 80});
            // Rows share 24 vertical positions, from 900 down to -940, and row 24 starts again at
            // 900. With 200 rows, each position holds 8 or 9 overlapping rows.
            rt->SetAnchoredPosition({0, 900.f - float(i % 24) * 80});
            row->AddComponent<Image>();
            Node* icon = Node::Create("Icon", row);
            EnsureRectTransform(icon)->SetSizeDelta({60, 60});
            icon->AddComponent<Image>();
            Node* label = Node::Create("Label", row);
            EnsureRectTransform(label)->SetSizeDelta({800, 60});
            auto* t = label->AddComponent<Text>();
            t->SetText("Player " + std::to_string(i));
            // Switched off for the labels only; the two images in each row keep their default.
            t->raycastTarget = false;
            labels.push_back(t);
        }
        Runtime::Get().Frame(1.f / 30);
    }
    ~Screen600() { Runtime::Reset(); }
};

void BM_RaycastOver600Graphics(benchmark::State& state) {
    Screen600 s;
    PointerEventData d;
    // The centre of the 1080 by 1920 screen.
    d.position = {540, 960};
    std::vector<RaycastResult> hits;
    for (auto _ : state) {
        s.events->RaycastAll(d, hits);
        benchmark::DoNotOptimize(hits.data());
    }
    // Taken from what the last iteration left in the vector, as a check on how much the raycast
    // found.
    state.counters["hits"] = double(hits.size());
}
BENCHMARK(BM_RaycastOver600Graphics);

void BM_CanvasFrameOneLabelChanged(benchmark::State& state) {
    Screen600 s;
    int i = 0;
    for (auto _ : state) {
        // The text differs from the label's previous one on every pass: label 0 goes from "Player
        // 0" to "Score 0", then to "Score 200" when the index comes round again.
        s.labels[size_t(i % 200)]->SetText("Score " + std::to_string(i));
        ++i;
        Runtime::Get().Frame(1.f / 30);
    }
}
BENCHMARK(BM_CanvasFrameOneLabelChanged);

void BM_RebuildLongLabel(benchmark::State& state) {
    Screen600 s;
    Text* t = s.labels[0];
    // Replaces the 800 by 60 size with a narrower, taller box, so the long text has room for
    // several lines.
    EnsureRectTransform(t->node())->SetSizeDelta({400, 400});
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word ";  // 200 characters that wrap into lines
    t->SetText(words);
    t->SetResizeTextForBestFit(true);
    for (auto _ : state) {
        // Called directly instead of through a frame, so the other 599 graphics add nothing to the
        // time.
        t->Rebuild();
        benchmark::DoNotOptimize(t->mesh().vertices.data());
    }
}
BENCHMARK(BM_RebuildLongLabel);
} // namespace
