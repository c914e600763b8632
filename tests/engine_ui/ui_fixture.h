#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RegisterComponents.h"
#include "engine/ui/UIAssets.h"

namespace uitest {

using namespace engine;
using namespace engine::ui;

// An 800 x 600 screen with one overlay canvas (and raycaster) and an event system.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Reset();
        UIAssets::Clear();
        RegisterComponents();
        Runtime::Get().screen.width = 800;
        Runtime::Get().screen.height = 600;
        canvasNode = Node::Create("Canvas");
        canvas = canvasNode->AddComponent<Canvas>();
        raycaster = canvasNode->AddComponent<GraphicRaycaster>();
        Node* es = Node::Create("EventSystem");
        events = es->AddComponent<EventSystem>();
    }
    void TearDown() override { Runtime::Reset(); }

    // A UI node under `parent` (the canvas by default), centred at `pos` (canvas coordinates
    // from the centre) with the given size.
    Node* Ui(const std::string& name, Vector2 pos, Vector2 size, Node* parent = nullptr) {
        Node* n = Node::Create(name, parent ? parent : canvasNode);
        auto* rt = EnsureRectTransform(n);
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(pos);
        return n;
    }
    Image* ImageAt(const std::string& name, Vector2 pos, Vector2 size, Node* parent = nullptr) {
        return Ui(name, pos, size, parent)->AddComponent<Image>();
    }
    static void Frame() { Runtime::Get().Frame(1.f / 60.f); }
    // Moves the pointer to a screen point and runs a frame.
    static void MoveTo(Vector2 p) {
        Runtime::Get().input.SetPointerPosition(p);
        Frame();
    }
    // A full click at a screen point: move there, press, release.
    static void ClickAt(Vector2 p) {
        MoveTo(p);
        Runtime::Get().input.PointerDown(0);
        Frame();
        Runtime::Get().input.PointerUp(0);
        Frame();
    }
    std::vector<Node*> HitsAt(Vector2 p) {
        PointerEventData d;
        d.position = p;
        std::vector<RaycastResult> results;
        events->RaycastAll(d, results);
        std::vector<Node*> out;
        for (auto& r : results) out.push_back(r.node());
        return out;
    }

    Node* canvasNode = nullptr;
    Canvas* canvas = nullptr;
    GraphicRaycaster* raycaster = nullptr;
    EventSystem* events = nullptr;
};

// Screen point of a canvas position (the canvas is centred on the 800 x 600 screen).
inline Vector2 ScreenPt(Vector2 canvasPos) { return {400 + canvasPos.x, 300 + canvasPos.y}; }

} // namespace uitest
