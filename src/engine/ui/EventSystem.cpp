/*
 * Finds which UI graphic lies under each pointer and turns input into handler calls. Each round,
 * Process updates a pointer's position, raycasts through the enabled raycasters, sorts the hits
 * and keeps the front one, then runs press, move and drag handling on it in that order. What a
 * press records in the pointer's data (press, click and drag nodes) decides which events later
 * rounds and the release send. Raycasters and event systems register themselves in static lists
 * while enabled, and only the most recently enabled system processes input.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine::ui {

namespace {
// Holds raw pointers, added in OnEnable and removed in OnDisable. The order is that of enabling,
// which RaycastAll relies on for ties.
std::vector<GraphicRaycaster*>& Raycasters() {
    static std::vector<GraphicRaycaster*> r;
    return r;
}
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> s;
    return s;
}

// Walks up from a and returns the first node that is also b or an ancestor of b, so the result is
// the deepest shared one and may be a or b itself. Null when either is null or they share no root.
Node* CommonRoot(Node* a, Node* b) {
    for (Node* x = a; x; x = x->GetParent())
        for (Node* y = b; y; y = y->GetParent())
            if (x == y) return x;
    return nullptr;
}
} // namespace

// Fills in the press fields as if a press had landed on the target, but sends no down or up event.
// Returns false when the target is null, inactive or has no enabled click handler.
bool ExecuteEvents::Click(engine::Node* target, Vector2 position) {
    PointerEventData d;
    d.eventSystem = EventSystem::current();
    d.position = d.pressPosition = position;
    d.pointerPress = engine::Ref<engine::Node>(target);
    d.pointerClick = d.pointerPress;
    d.rawPointerPress = d.pointerPress;
    d.eligibleForClick = true;
    d.clickCount = 1;
    return Execute(target, d, &PointerClickHandler::OnPointerClick);
}

// ---- GraphicRaycaster ------------------------------------------------------------------------

const std::vector<GraphicRaycaster*>& GraphicRaycaster::All() { return Raycasters(); }

void GraphicRaycaster::OnEnable() { Raycasters().push_back(this); }
void GraphicRaycaster::OnDisable() { std::erase(Raycasters(), this); }

// Null for an overlay canvas, which callers take to mean plain screen coordinates. A nested canvas
// uses its root canvas's camera.
engine::Camera* GraphicRaycaster::eventCamera() const {
    auto* canvas = node()->GetComponent<Canvas>();
    if (!canvas || canvas->IsOverlay()) return nullptr;
    return canvas->rootCanvas()->worldCamera();
}

// INT_MIN makes camera canvases sort after overlay ones in RaycastAll's descending comparison.
int GraphicRaycaster::sortOrderPriority() const {
    auto* canvas = node()->GetComponent<Canvas>();
    if (!canvas || !canvas->IsOverlay()) return INT_MIN;
    return canvas->EffectiveSortingOrder();
}

// Collects candidates in draw order, sorts them front first, then drops those that face away or
// lie behind the ray's origin before appending results.
void GraphicRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& out) const {
    auto* canvas = node() ? node()->GetComponent<Canvas>() : nullptr;
    if (!canvas || !canvas->isActiveAndEnabled() || !isActiveAndEnabled()) return;
    Canvas* root = canvas->rootCanvas();
    engine::Camera* camera = eventCamera();
    Vector2 pos = eventData.position;
    // A camera canvas only sees points inside its camera's rectangle.
    if (camera) {
        Rect pr = camera->pixelRect();
        if (pos.x < pr.xMin() || pos.y < pr.yMin() || pos.x > pr.xMax() || pos.y > pr.yMax()) return;
    }
    struct Hit {
        Graphic* g;
        int depth;
        int sortingOrder;
    };
    std::vector<Hit> hits;
    // Draw order over the whole root canvas, so depths compare across nested canvases.
    std::vector<Canvas::DrawEntry> entries;
    root->CollectDrawList(entries);
    for (size_t i = 0; i < entries.size(); ++i) {
        Graphic* g = entries[i].graphic;
        // Set for every drawn graphic, before the filter, so depths stay positions in the whole
        // root canvas even for graphics that belong to another raycaster.
        g->SetDepth(int(i));
        if (!g->raycastTarget || entries[i].raycaster != this) continue;
        auto* rt = g->rectTransform();
        if (!rt || !RectTransformUtility::RectangleContainsScreenPoint(*rt, pos, camera, g->raycastPadding)) continue;
        if (g->Raycast(pos, camera)) hits.push_back({g, int(i), entries[i].sortingOrder});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth > b.depth; });
    Ray ray = RectTransformUtility::ScreenPointToRay(camera, pos);
    int index = 0;
    for (auto& h : hits) {
        Node* n = h.g->node();
        Vector3 forward = n->transform().rotation() * Vector3::Forward();
        // A graphic faces the viewer when its forward axis points along the ray. Turned half
        // around, the dot product goes from 1 to -1 and the graphic is skipped.
        if (ignoreReversedGraphics && Vector3::Dot(ray.direction, forward) <= 0) continue;
        Vector3 world;
        // Stays 0 without a camera. With one, it is measured along the ray, so a negative value
        // means the hit is behind the ray's origin.
        float distance = 0;
        if (RectTransformUtility::ScreenPointToWorldPointInRectangle(*h.g->rectTransform(), pos, camera, world) && camera)
            distance = Vector3::Dot(world - ray.origin, ray.direction);
        if (distance < 0) continue;
        RaycastResult r;
        r.gameObject = engine::Ref<engine::Node>(n);
        r.module = engine::Ref<GraphicRaycaster>(const_cast<GraphicRaycaster*>(this));
        r.graphic = engine::Ref<Graphic>(h.g);
        r.distance = distance;
        // Counts only the hits that are kept, and serves as the last tie-breaker in RaycastAll.
        r.index = index++;
        r.depth = h.depth;
        r.sortingOrder = h.sortingOrder;
        r.worldPosition = world;
        r.screenPosition = pos;
        out.push_back(std::move(r));
    }
}

void GraphicRaycaster::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    ignoreReversedGraphics = f.value("ignoreReversedGraphics", ignoreReversedGraphics);
}

// ---- EventSystem -----------------------------------------------------------------------------

EventSystem* EventSystem::current() { return Systems().empty() ? nullptr : Systems().back(); }

void EventSystem::OnEnable() { Systems().push_back(this); }

// The system leaves the list first, so exit handlers that ask for current() already get the system
// enabled before it, or null.
void EventSystem::OnDisable() {
    std::erase(Systems(), this);
    // Pointers that were over or pressing something leave it.
    for (auto& [id, data] : pointers_) HandlePointerExitAndEnter(data, nullptr);
    pointers_.clear();
}

void EventSystem::SetSelectedGameObject(engine::Node* node) {
    BaseEventData d;
    d.eventSystem = this;
    SetSelectedGameObject(node, d);
}

void EventSystem::SetSelectedGameObject(engine::Node* node, BaseEventData& data) {
    // Blocks OnSelect and OnDeselect handlers from changing the selection again while this call is
    // still under way.
    if (selecting_) {
        Log::Error("EventSystem: a node cannot be selected while the selection is changing");
        return;
    }
    if (node == selected_.get()) return;
    selecting_ = true;
    // The old node is still the selected one during OnDeselect; the new one is already set when
    // OnSelect runs.
    if (Node* old = selected_.get()) ExecuteEvents::Execute(old, data, &DeselectHandler::OnDeselect);
    selected_ = node ? engine::Ref<engine::Node>(node) : engine::Ref<engine::Node>();
    if (node) ExecuteEvents::Execute(node, data, &SelectHandler::OnSelect);
    selecting_ = false;
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const {
    results.clear();
    // Newest first, so that among canvases that sort equally the one made last is in front.
    auto raycasters = Raycasters();
    // Loops over a copy of the list, so a raycaster being enabled or disabled meanwhile cannot
    // invalidate the iterators.
    for (auto it = raycasters.rbegin(); it != raycasters.rend(); ++it)
        if ((*it)->isActiveAndEnabled()) (*it)->Raycast(eventData, results);
    // Compares camera depth first, but only when both raycasters have a camera, then canvas
    // priority, sorting order, draw depth, distance and index. An overlay canvas with order 5
    // beats a camera canvas, whose priority is INT_MIN.
    std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
        GraphicRaycaster* ma = a.module.get();
        GraphicRaycaster* mb = b.module.get();
        if (ma != mb && ma && mb) {
            engine::Camera* ca = ma->eventCamera();
            engine::Camera* cb = mb->eventCamera();
            if (ca && cb && ca->depth != cb->depth) return ca->depth > cb->depth;
            int pa = ma->sortOrderPriority(), pb = mb->sortOrderPriority();
            if (pa != pb) return pa > pb;
        }
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        auto rootOf = [](GraphicRaycaster* m) -> const Canvas* {
            auto* c = m ? m->node()->GetComponent<Canvas>() : nullptr;
            return c ? c->rootCanvas() : nullptr;
        };
        // Draw depths are numbered from 0 in each root canvas, so they mean nothing between
        // different roots.
        if (a.depth != b.depth && rootOf(ma) == rootOf(mb)) return a.depth > b.depth;
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.index < b.index;
    });
}

// Passes over results whose node reference is empty. The default result returned when none is left
// is itself invalid.
RaycastResult EventSystem::FindFirstRaycast(const std::vector<RaycastResult>& results) {
    for (auto& r : results)
        if (r.isValid()) return r;
    return {};
}

// Answers from the state left by the last processing round without casting a new ray. An untracked
// pointer gives false.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && bool(it->second.pointerEnter);
}

// The address stays valid while the pointer is tracked, as map entries do not move. A finger's
// entry is erased once its touch ends, and all of them go when the system is disabled.
const PointerEventData* EventSystem::GetPointerData(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : &it->second;
}

void EventSystem::SendTextInput(const std::string& utf8) {
    Node* sel = selected_.get();
    if (!sel || utf8.empty()) return;
    for (auto& c : sel->Components())
        if (auto* h = dynamic_cast<TextInputHandler*>(c.get()); h && c->isActiveAndEnabled()) h->OnTextInput(utf8);
}

// Reports through created that there is no earlier position, so that the caller can start with a
// zero delta. The used flag is cleared for each round.
PointerEventData& EventSystem::PointerData(int id, bool& created) {
    auto it = pointers_.find(id);
    created = it == pointers_.end();
    if (created) {
        it = pointers_.emplace(id, PointerEventData{}).first;
        it->second.pointerId = id;
    }
    it->second.eventSystem = this;
    it->second.used = false;
    return it->second;
}

// The member vector keeps its capacity between rounds; clearing it afterwards drops the references
// held by the results.
void EventSystem::FillRaycast(PointerEventData& data) {
    RaycastAll(data, cache_);
    data.pointerCurrentRaycast = FindFirstRaycast(cache_);
    cache_.clear();
}

void EventSystem::Process() {
    if (current() != this) return;
    // Runs before pointer handling, so the selected node gets its update even in a round whose
    // press then deselects it.
    if (Node* sel = selected_.get()) {
        BaseEventData d;
        d.eventSystem = this;
        ExecuteEvents::Execute(sel, d, &UpdateSelectedHandler::OnUpdateSelected);
    }
    Input& in = Runtime::Get().input;
    if (in.touchCount() > 0) {
        std::vector<int> ended;
        for (int i = 0; i < in.touchCount(); ++i) {
            Touch t = in.GetTouch(i);
            bool created;
            PointerEventData& data = PointerData(t.fingerId, created);
            bool pressed = t.phase == TouchPhase::Began;
            bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
            // A new touch starts from its own position, so its first delta is 0 rather than a jump
            // from an old one.
            if (created || pressed) data.position = t.position;
            data.delta = t.position - data.position;
            data.position = t.position;
            FillRaycast(data);
            ProcessPress(data, pressed, released, true);
            // A lifted finger has already been sent its exit events by ProcessPress; moving it
            // again would enter the element once more.
            if (!released) {
                ProcessMove(data);
                ProcessDrag(data);
            } else {
                ended.push_back(t.fingerId);
            }
        }
        // Erased after the loop, when nothing uses the data any longer. A later touch with the
        // same id starts afresh.
        for (int id : ended) pointers_.erase(id);
        return;
    }
    bool created;
    // The mouse entry is kept between rounds, so hover state and click count carry over.
    PointerEventData& data = PointerData(-1, created);
    Vector2 pos = in.mousePosition();
    if (created) data.position = pos;
    data.delta = pos - data.position;
    data.position = pos;
    data.button = InputButton::Left;
    FillRaycast(data);
    // Down and up can both arrive in one round; ProcessPress handles the down first, so a fast
    // click is not lost.
    ProcessPress(data, in.GetMouseButtonDown(0), in.GetMouseButtonUp(0), false);
    ProcessMove(data);
    ProcessDrag(data);
}

// Only clears the selection; selecting the new node is left to others. A press over nothing finds
// no select handler and so clears it too.
void EventSystem::DeselectIfSelectionChanged(engine::Node* currentOver, BaseEventData& data) {
    Node* selectHandler = ExecuteEvents::GetEventHandler<SelectHandler>(currentOver);
    if (selectHandler != selected_.get()) SetSelectedGameObject(nullptr, data);
}

void EventSystem::ProcessPress(PointerEventData& data, bool pressed, bool released, bool touch) {
    Node* currentOver = data.pointerCurrentRaycast.node();
    if (pressed) {
        data.eligibleForClick = true;
        data.delta = {};
        data.dragging = false;
        data.useDragThreshold = true;
        data.pressPosition = data.position;
        data.pointerPressRaycast = data.pointerCurrentRaycast;
        DeselectIfSelectionChanged(currentOver, data);
        // A finger does not hover before it lands, so enter events are sent here to come ahead of
        // the down event.
        if (touch && data.pointerEnter.get() != currentOver) {
            HandlePointerExitAndEnter(data, currentOver);
            data.pointerEnter = currentOver ? engine::Ref<engine::Node>(currentOver) : engine::Ref<engine::Node>();
        }
        Node* newPressed = ExecuteEvents::ExecuteHierarchy(currentOver, data, &PointerDownHandler::OnPointerDown);
        Node* newClick = ExecuteEvents::GetEventHandler<PointerClickHandler>(currentOver);
        // Without a down handler, the click handler counts as the pressed node, so repeated clicks
        // on it are still recognized.
        if (!newPressed) newPressed = newClick;
        double now = Runtime::Get().time.realtimeSinceStartup;
        if (newPressed && newPressed == data.lastPress.get()) {
            // Measured from the previous press, not the first of the series. With 0.3 seconds,
            // presses at 1.0, 1.2 and 1.6 on the same node count 1, 2 and 1.
            data.clickCount = now - data.clickTime < multiClickTime ? data.clickCount + 1 : 1;
        } else {
            data.clickCount = 1;
        }
        data.clickTime = now;
        auto ref = [](Node* n) { return n ? engine::Ref<engine::Node>(n) : engine::Ref<engine::Node>(); };
        data.pointerPress = ref(newPressed);
        data.lastPress = ref(newPressed);
        data.rawPointerPress = ref(currentOver);
        data.pointerClick = ref(newClick);
        // Only a candidate for now; ProcessDrag begins the drag once the pointer has moved far
        // enough.
        data.pointerDrag = ref(ExecuteEvents::GetEventHandler<DragHandler>(currentOver));
        if (Node* drag = data.pointerDrag.get())
            ExecuteEvents::Execute(drag, data, &InitializePotentialDragHandler::OnInitializePotentialDrag);
    }
    if (released) {
        ReleasePointer(data, currentOver);
        if (touch) HandlePointerExitAndEnter(data, nullptr);
    }
}

// Sends up, click, drop and end-drag in that order, then clears the press state.
void EventSystem::ReleasePointer(PointerEventData& data, engine::Node* currentOver) {
    if (Node* press = data.pointerPress.get()) ExecuteEvents::Execute(press, data, &PointerUpHandler::OnPointerUp);
    Node* clickHandler = ExecuteEvents::GetEventHandler<PointerClickHandler>(currentOver);
    Node* click = data.pointerClick.get();
    // The click needs the release to resolve to the same click handler as the press. Sliding from
    // one child of a button to another still clicks; sliding off the button does not.
    if (click && click == clickHandler && data.eligibleForClick)
        ExecuteEvents::Execute(click, data, &PointerClickHandler::OnPointerClick);
    // Goes out before the drag state is cleared, so the drop handler can still read pointerDrag.
    if (data.pointerDrag && data.dragging) ExecuteEvents::ExecuteHierarchy(currentOver, data, &DropHandler::OnDrop);
    data.eligibleForClick = false;
    data.pointerPress.Reset();
    data.rawPointerPress.Reset();
    data.pointerClick.Reset();
    if (Node* drag = data.pointerDrag.get(); drag && data.dragging)
        ExecuteEvents::Execute(drag, data, &EndDragHandler::OnEndDrag);
    data.dragging = false;
    data.pointerDrag.Reset();
    if (currentOver != data.pointerEnter.get()) {
        HandlePointerExitAndEnter(data, nullptr);
        HandlePointerExitAndEnter(data, currentOver);
    }
}

void EventSystem::ProcessMove(PointerEventData& data) { HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.node()); }

void EventSystem::ProcessDrag(PointerEventData& data) {
    Node* drag = data.pointerDrag.get();
    // Handlers get drag events only in rounds where the pointer moved, even during a drag.
    if (!data.IsPointerMoving() || !drag) return;
    if (!data.dragging) {
        Vector2 d = data.pressPosition - data.position;
        float t = float(pixelDragThreshold);
        // Compares squares to avoid a root, using the total distance from the press. With a
        // threshold of 10, an offset of (6, 8) gives 100 and begins the drag, while (6, 7) gives
        // 85 and does not.
        if (!data.useDragThreshold || d.SqrMagnitude() >= t * t) {
            ExecuteEvents::Execute(drag, data, &BeginDragHandler::OnBeginDrag);
            data.dragging = true;
        }
    }
    if (!data.dragging) return;
    // When a parent takes over the drag, as with a button inside a draggable area, the pressed
    // child gets its up event now and the later release no longer clicks.
    if (Node* press = data.pointerPress.get(); press && press != drag) {
        ExecuteEvents::Execute(press, data, &PointerUpHandler::OnPointerUp);
        data.eligibleForClick = false;
        data.pointerPress.Reset();
        data.rawPointerPress.Reset();
    }
    // Read again because the handlers called above may have changed or destroyed the node.
    if (Node* d = data.pointerDrag.get()) ExecuteEvents::Execute(d, data, &DragHandler::OnDrag);
}

// Sends exits from the old node upward and enters from the new one upward, both stopping below
// their common ancestor. Moving between siblings A and B exits A and enters B, while their parent
// gets neither event. A null newEnter exits everything hovered.
void EventSystem::HandlePointerExitAndEnter(PointerEventData& data, engine::Node* newEnter) {
    if (!newEnter || !data.pointerEnter) {
        // Moved out first, so that handlers see an empty list and cannot disturb the loop.
        auto hovered = std::move(data.hovered);
        data.hovered.clear();
        for (auto& h : hovered)
            if (Node* n = h.get()) ExecuteEvents::Execute(n, data, &PointerExitHandler::OnPointerExit);
        if (!newEnter) {
            data.pointerEnter.Reset();
            return;
        }
    }
    Node* oldEnter = data.pointerEnter.get();
    if (oldEnter == newEnter) return;
    Node* common = CommonRoot(oldEnter, newEnter);
    if (oldEnter) {
        for (Node* t = oldEnter; t && t != common; t = t->GetParent()) {
            ExecuteEvents::Execute(t, data, &PointerExitHandler::OnPointerExit);
            // Also removes references that have become empty.
            std::erase_if(data.hovered, [t](const engine::Ref<engine::Node>& h) { return h.get() == t || !h; });
        }
    }
    // Updated before the enter events, so handlers already see the new node.
    data.pointerEnter = engine::Ref<engine::Node>(newEnter);
    for (Node* t = newEnter; t && t != common; t = t->GetParent()) {
        ExecuteEvents::Execute(t, data, &PointerEnterHandler::OnPointerEnter);
        data.hovered.emplace_back(t);
    }
}

void EventSystem::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    pixelDragThreshold = f.value("pixelDragThreshold", pixelDragThreshold);
}

} // namespace engine::ui
