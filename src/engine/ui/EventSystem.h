#pragma once
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Math.h"
#include "engine/Node.h"

namespace engine {
class Camera;
}

namespace engine::ui {

class EventSystem;
class GraphicRaycaster;
class Graphic;

// One UI element hit by a pointer ray.
struct RaycastResult {
    engine::Ref<engine::Node> gameObject;
    engine::Ref<GraphicRaycaster> module;
    engine::Ref<Graphic> graphic;
    float distance = 0;
    int index = 0;          // position in the raycaster's own results
    int depth = 0;          // draw order in the root canvas (higher is in front)
    int sortingOrder = 0;
    Vector3 worldPosition;
    Vector2 screenPosition;
    bool isValid() const { return bool(gameObject); }
    engine::Node* node() const { return gameObject.get(); }
};

struct BaseEventData {
    EventSystem* eventSystem = nullptr;
    bool used = false;
    void Use() { used = true; }
    virtual ~BaseEventData() = default;
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

// State of one pointer (the mouse, or one finger) as the event system tracks it.
struct PointerEventData : BaseEventData {
    int pointerId = -1;
    Vector2 position;
    Vector2 delta;           // movement since the last frame (the drag delta)
    Vector2 pressPosition;
    Vector2 scrollDelta;
    InputButton button = InputButton::Left;
    engine::Ref<engine::Node> pointerEnter;
    engine::Ref<engine::Node> pointerPress;      // the node that received the down
    engine::Ref<engine::Node> lastPress;
    engine::Ref<engine::Node> rawPointerPress;   // the node hit at the down
    engine::Ref<engine::Node> pointerClick;      // the node that will receive the click
    engine::Ref<engine::Node> pointerDrag;
    std::vector<engine::Ref<engine::Node>> hovered;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    double clickTime = 0;

    bool IsPointerMoving() const { return delta.SqrMagnitude() > 0; }
    bool IsScrolling() const { return scrollDelta.SqrMagnitude() > 0; }
};

// Handler interfaces: a component implements the ones it wants and receives those events while
// it is enabled on an active node.
class PointerEnterHandler { public: virtual ~PointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData& e) = 0; };
class PointerExitHandler { public: virtual ~PointerExitHandler() = default; virtual void OnPointerExit(PointerEventData& e) = 0; };
class PointerDownHandler { public: virtual ~PointerDownHandler() = default; virtual void OnPointerDown(PointerEventData& e) = 0; };
class PointerUpHandler { public: virtual ~PointerUpHandler() = default; virtual void OnPointerUp(PointerEventData& e) = 0; };
class PointerClickHandler { public: virtual ~PointerClickHandler() = default; virtual void OnPointerClick(PointerEventData& e) = 0; };
class InitializePotentialDragHandler { public: virtual ~InitializePotentialDragHandler() = default; virtual void OnInitializePotentialDrag(PointerEventData& e) = 0; };
class BeginDragHandler { public: virtual ~BeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData& e) = 0; };
class DragHandler { public: virtual ~DragHandler() = default; virtual void OnDrag(PointerEventData& e) = 0; };
class EndDragHandler { public: virtual ~EndDragHandler() = default; virtual void OnEndDrag(PointerEventData& e) = 0; };
class DropHandler { public: virtual ~DropHandler() = default; virtual void OnDrop(PointerEventData& e) = 0; };
class ScrollHandler { public: virtual ~ScrollHandler() = default; virtual void OnScroll(PointerEventData& e) = 0; };
class SelectHandler { public: virtual ~SelectHandler() = default; virtual void OnSelect(BaseEventData& e) = 0; };
class DeselectHandler { public: virtual ~DeselectHandler() = default; virtual void OnDeselect(BaseEventData& e) = 0; };
class UpdateSelectedHandler { public: virtual ~UpdateSelectedHandler() = default; virtual void OnUpdateSelected(BaseEventData& e) = 0; };
// Receives typed text while its node is selected.
class TextInputHandler { public: virtual ~TextInputHandler() = default; virtual void OnTextInput(const std::string& utf8) = 0; };

// Delivery of events to handler components.
namespace ExecuteEvents {
// Calls `fn` on every enabled handler of the node (in component order); an error in one handler
// is logged and the others still run. Returns whether the node had a handler.
template <class H, class D, class Arg>
bool Execute(engine::Node* target, Arg& data, void (H::*fn)(D&)) {
    if (!target || target->IsDestroyed() || !target->activeInHierarchy()) return false;
    std::vector<engine::Ref<engine::Component>> handlers;
    for (auto& c : target->Components())
        if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) handlers.emplace_back(c);
    for (auto& ref : handlers) {
        engine::Component* c = ref.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        try {
            (dynamic_cast<H*>(c)->*fn)(data);
        } catch (const std::exception& e) {
            engine::Log::Exception(std::string("UI event handler on ") + target->GetName() + ": " + e.what());
        }
    }
    return !handlers.empty();
}

template <class H>
bool CanHandle(const engine::Node* n) {
    if (!n) return false;
    for (auto& c : n->Components())
        if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) return true;
    return false;
}

// The node itself or its nearest ancestor with an enabled handler of the kind.
template <class H>
engine::Node* GetEventHandler(engine::Node* n) {
    for (; n; n = n->GetParent())
        if (CanHandle<H>(n)) return n;
    return nullptr;
}

// Delivers to the nearest node at or above `root` that handles the event; returns that node.
template <class H, class D, class Arg>
engine::Node* ExecuteHierarchy(engine::Node* root, Arg& data, void (H::*fn)(D&)) {
    engine::Node* handler = GetEventHandler<H>(root);
    if (handler) Execute(handler, data, fn);
    return handler;
}

// Delivers a pointer click to the node (and only to it), with pointer data at `position`.
bool Click(engine::Node* target, Vector2 position = {});
} // namespace ExecuteEvents

// Finds the UI graphics of its canvas under a screen point. Lives on the canvas's node; it handles
// the graphics of that canvas and of nested canvases that have no raycaster of their own.
class GraphicRaycaster : public engine::Component {
public:
    const char* TypeName() const override { return "GraphicRaycaster"; }
    // Graphics facing away from the viewer are not hit.
    bool ignoreReversedGraphics = true;

    // Appends the graphics hit at the event's position, front first.
    void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) const;
    // Sort key among raycasters: overlay canvases by sorting order, in front of camera canvases.
    int sortOrderPriority() const;
    engine::Camera* eventCamera() const;

    static const std::vector<GraphicRaycaster*>& All();

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Turns the pointer and touches of engine::Input into UI events each frame: down, up and click to
// the handlers under the pointer (or their nearest ancestors that handle them), enter and exit as
// the pointer moves between elements, begin-drag, drag and end-drag once the pointer has moved
// pixelDragThreshold pixels from the press, selection and update-selected for the selected node.
// Touches are used when there are any; the mouse otherwise.
class EventSystem : public engine::Component {
public:
    const char* TypeName() const override { return "EventSystem"; }
    static EventSystem* current();

    int pixelDragThreshold = 10;
    // Presses this close in time count as one multiple click (seconds).
    float multiClickTime = 0.3f;

    engine::Node* currentSelectedGameObject() const { return selected_.get(); }
    void SetSelectedGameObject(engine::Node* node);
    void SetSelectedGameObject(engine::Node* node, BaseEventData& data);
    bool alreadySelecting() const { return selecting_; }

    // Every graphic under the point from all raycasters, front first (a new sort each call).
    void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const;
    static RaycastResult FindFirstRaycast(const std::vector<RaycastResult>& results);
    // Whether the pointer (the mouse: -1, a finger: its id) is over a UI element.
    bool IsPointerOverGameObject(int pointerId = -1) const;
    // The tracked state of a pointer, or null.
    const PointerEventData* GetPointerData(int pointerId) const;

    // Typed text for the selected node (the desktop console feeds this).
    void SendTextInput(const std::string& utf8);

    // One round of input processing (the per-frame step calls it).
    void Process();

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override { Process(); }

private:
    PointerEventData& PointerData(int id, bool& created);
    void FillRaycast(PointerEventData& data);
    void ProcessPress(PointerEventData& data, bool pressed, bool released, bool touch);
    void ProcessMove(PointerEventData& data);
    void ProcessDrag(PointerEventData& data);
    void HandlePointerExitAndEnter(PointerEventData& data, engine::Node* newEnter);
    void ReleasePointer(PointerEventData& data, engine::Node* currentOver);
    void DeselectIfSelectionChanged(engine::Node* currentOver, BaseEventData& data);

    std::map<int, PointerEventData> pointers_;
    engine::Ref<engine::Node> selected_;
    bool selecting_ = false;
    mutable std::vector<RaycastResult> cache_;
};

} // namespace engine::ui
