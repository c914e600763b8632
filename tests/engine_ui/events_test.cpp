/*
 * Feeds simulated pointer and touch input to the UI event system and checks which nodes a ray hits
 * and which handlers run, in what order. Recorder components append "node.event" strings to one
 * shared log, so the order of events across several nodes can be compared as a single list. A
 * typical test places nodes, moves or presses the pointer, lets a frame run so that the input is
 * handled, then takes the log and compares it. Input set before the same frame is handled
 * together, so the place of the Frame() calls decides what an expected list holds. Hit order is
 * checked apart from this, as lists of nodes from front to back.
 */
#include "ui_fixture.h"

#include "engine/render/Camera.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Selectable.h"

using namespace uitest;

namespace {
// Shared by the Recorders of a test, so entries from different nodes keep their relative order. It
// outlives a single test, which is why SetUp clears it.
std::vector<std::string> gLog;

// Handles pointer, drag, drop and selection events on one node, so a node that carries it stops
// these events from passing on to a Recorder further up.
struct Recorder : Component,
                  PointerEnterHandler,
                  PointerExitHandler,
                  PointerDownHandler,
                  PointerUpHandler,
                  PointerClickHandler,
                  InitializePotentialDragHandler,
                  BeginDragHandler,
                  DragHandler,
                  EndDragHandler,
                  DropHandler,
                  SelectHandler,
                  DeselectHandler,
                  UpdateSelectedHandler {
    // The deltas are copied here because the log holds names alone; entry i belongs to the i-th
    // "drag" of this component.
    std::vector<Vector2> dragDeltas;
    void Log(const char* what) { gLog.push_back(node()->GetName() + "." + what); }
    void OnPointerEnter(PointerEventData&) override { Log("enter"); }
    void OnPointerExit(PointerEventData&) override { Log("exit"); }
    void OnPointerDown(PointerEventData&) override { Log("down"); }
    void OnPointerUp(PointerEventData&) override { Log("up"); }
    void OnPointerClick(PointerEventData&) override { Log("click"); }
    void OnInitializePotentialDrag(PointerEventData&) override { Log("potential"); }
    void OnBeginDrag(PointerEventData&) override { Log("begin"); }
    void OnDrag(PointerEventData& e) override {
        Log("drag");
        dragDeltas.push_back(e.delta);
    }
    void OnEndDrag(PointerEventData&) override { Log("end"); }
    void OnDrop(PointerEventData&) override { Log("drop"); }
    void OnSelect(BaseEventData&) override { Log("select"); }
    void OnDeselect(BaseEventData&) override { Log("deselect"); }
    void OnUpdateSelected(BaseEventData&) override { Log("updateSelected"); }
};

// Only clicks.
struct ClickCounter : Component, PointerClickHandler {
    int clicks = 0;
    void OnPointerClick(PointerEventData&) override { ++clicks; }
};

using Steps = std::vector<std::string>;
} // namespace

// Starts each test with an empty log, on top of the canvas and event system that the base fixture
// provides.
class Events : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        gLog.clear();
    }
    // Hands over the log and leaves an empty one behind, so the next expectation covers just what
    // happened since this call. Calling it without using the result discards events that a test
    // does not care about.
    Steps Take() { return std::exchange(gLog, {}); }
};

// Children are in front of their parent and later siblings in front of earlier ones together with
// their subtrees, hence Cover before Label, Button and Back.
TEST_F(Events, RaycastListsElementsFrontFirst) {
    Image* back = ImageAt("Back", {0, 0}, {300, 300});
    Image* button = ImageAt("Button", {0, 0}, {100, 50}, back->node());
    Image* label = ImageAt("Label", {0, 0}, {80, 30}, button->node());
    Image* cover = ImageAt("Cover", {0, 0}, {200, 200});  // a later sibling: drawn in front
    Vector2 center = ScreenPt({0, 0});
    EXPECT_EQ(HitsAt(center), (std::vector<Node*>{cover->node(), label->node(), button->node(), back->node()}));
    // Graphics that ignore rays, inactive nodes and points outside are not hit.
    label->raycastTarget = false;
    button->node()->SetActive(false);
    EXPECT_EQ(HitsAt(center), (std::vector<Node*>{cover->node(), back->node()}));
    // Cover reaches 100 units from the centre and Back 150, so x = 120 lies on Back alone; (200,
    // 200) below is outside both.
    EXPECT_EQ(HitsAt(ScreenPt({120, 0})), (std::vector<Node*>{back->node()}));
    EXPECT_TRUE(HitsAt(ScreenPt({200, 200})).empty());
    // Moving a node to the front changes the order at once.
    back->node()->SetAsLastSibling();
    // Button is inactive and Label ignores rays by now, so Back itself is the foremost hit of its
    // subtree.
    EXPECT_EQ(HitsAt(center).front(), back->node());
}

// Cover is a sibling of the button, not a child, so a click that lands on it has no way up to the
// button. The running count shows at each stage whether the click got through.
TEST_F(Events, AnImageInFrontTakesTheClickUnlessItIgnoresRays) {
    Node* bnode = Ui("Button", {0, 0}, {100, 50});
    bnode->AddComponent<Image>();
    auto* button = bnode->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Image* cover = ImageAt("Cover", {0, 0}, {400, 400});
    ClickAt(ScreenPt({10, 10}));
    EXPECT_EQ(clicks, 0);
    cover->raycastTarget = false;
    ClickAt(ScreenPt({10, 10}));
    EXPECT_EQ(clicks, 1);
    // A canvas group that lets rays through has the same effect for its whole subtree; one that
    // blocks them does not.
    cover->raycastTarget = true;
    auto* group = cover->node()->AddComponent<CanvasGroup>();
    group->blocksRaycasts = false;
    ClickAt(ScreenPt({10, 10}));
    EXPECT_EQ(clicks, 2);
    group->blocksRaycasts = true;
    ClickAt(ScreenPt({10, 10}));
    EXPECT_EQ(clicks, 2);
    // A group over the button that forbids interaction keeps the click from firing.
    group->blocksRaycasts = false;
    // Cover lets rays through again at this point, so the ray does reach the button and it is the
    // button's own group that holds the click back.
    bnode->AddComponent<CanvasGroup>()->interactable = false;
    ClickAt(ScreenPt({10, 10}));
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(button->IsInteractable());
    // Run-time listeners can all be removed.
    bnode->GetComponent<CanvasGroup>()->interactable = true;
    // The button is interactable again by now, so a count that stays at 2 comes from the missing
    // listener and not from the group.
    button->onClick.RemoveAllListeners();
    ClickAt(ScreenPt({10, 10}));
    EXPECT_EQ(clicks, 2);
}

// Sorting order between canvases is compared before the hierarchy inside them. A lies on the
// fixture's canvas and B on the new root canvas, so the two swap places as the order goes from 5
// to -1.
TEST_F(Events, HigherSortingOrderCanvasIsInFront) {
    Node* top = Node::Create("Top");
    auto* topCanvas = top->AddComponent<Canvas>();
    top->AddComponent<GraphicRaycaster>();
    Image* a = ImageAt("A", {0, 0}, {100, 100});
    Image* b = ImageAt("B", {0, 0}, {100, 100}, top);
    topCanvas->sortingOrder = 5;
    EXPECT_EQ(HitsAt(ScreenPt({0, 0})), (std::vector<Node*>{b->node(), a->node()}));
    topCanvas->sortingOrder = -1;
    EXPECT_EQ(HitsAt(ScreenPt({0, 0})), (std::vector<Node*>{a->node(), b->node()}));
    topCanvas->sortingOrder = 0;  // equal: the canvas made last is in front
    EXPECT_EQ(HitsAt(ScreenPt({0, 0})), (std::vector<Node*>{b->node(), a->node()}));
    topCanvas->sortingOrder = -1;
    // A nested canvas with its own sorting order sorts among canvases.
    Node* nested = Ui("Nested", {0, 0}, {100, 100});
    auto* nc = nested->AddComponent<Canvas>();
    // Without this flag the order of 10 set next would not be what places the nested canvas among
    // the others.
    nc->overrideSorting = true;
    nc->sortingOrder = 10;
    nested->AddComponent<GraphicRaycaster>();
    Image* c = ImageAt("C", {0, 0}, {50, 50}, nested);
    // As first sibling the nested canvas would be drawn at the back of its parent, so C can be in
    // front just because of the sorting order.
    nested->SetAsFirstSibling();
    EXPECT_EQ(HitsAt(ScreenPt({0, 0})).front(), c->node());
}

// Follows one pointer through enter, press, release and exit. Icon has no Recorder, so although it
// is the node hit at the centre, the log names Item.
TEST_F(Events, PressAndReleaseDeliverDownUpClickToTheNearestHandlers) {
    Node* panel = Ui("Panel", {0, 0}, {300, 300});
    panel->AddComponent<Image>();
    panel->AddComponent<Recorder>();
    Node* item = Ui("Item", {0, 0}, {100, 100}, panel);
    item->AddComponent<Image>();
    item->AddComponent<Recorder>();
    // A graphic without handlers passes events to its nearest handling ancestor.
    Node* icon = Ui("Icon", {0, 0}, {50, 50}, item);
    icon->AddComponent<Image>();
    Frame();
    auto& in = Runtime::Get().input;
    MoveTo(ScreenPt({0, 0}));
    // Entering the icon enters the nodes above it too, innermost first.
    EXPECT_EQ(Take(), (Steps{"Item.enter", "Panel.enter"}));
    // The pointer is still over Icon, and moving inside the same nodes enters and leaves nothing.
    MoveTo(ScreenPt({5, 5}));
    EXPECT_TRUE(Take().empty());
    in.PointerDown(0);
    Frame();
    // The press also announces a possible drag, before any movement, to the node that would
    // receive it.
    EXPECT_EQ(Take(), (Steps{"Item.down", "Item.potential"}));
    in.PointerUp(0);
    Frame();
    EXPECT_EQ(Take(), (Steps{"Item.up", "Item.click"}));
    // Moving onto the panel alone leaves the item only; leaving everything leaves the panel.
    MoveTo(ScreenPt({120, 0}));
    // x = 120 is past Item's half width of 50 but inside Panel's 150. Panel gets no second enter,
    // since the pointer was over it all along.
    EXPECT_EQ(Take(), (Steps{"Item.exit"}));
    MoveTo(ScreenPt({390, 0}));
    EXPECT_EQ(Take(), (Steps{"Panel.exit"}));
    // Released elsewhere: up goes to the pressed node, and there is no click.
    MoveTo(ScreenPt({0, 0}));
    Take();
    in.PointerDown(0);
    Frame();
    // Move and release are set before one Frame(), so both are handled in it. The 390 pixels
    // exceed the drag threshold, yet no begin or drag is expected, and up comes before the exits.
    in.SetPointerPosition(ScreenPt({390, 0}));
    in.PointerUp(0);
    Frame();
    EXPECT_EQ(Take(), (Steps{"Item.down", "Item.potential", "Item.up", "Item.exit", "Panel.exit"}));
}

// The threshold is measured from the point of the press, while a delta is measured from the
// pointer's previous position.
TEST_F(Events, DragStartsPastTheThresholdAndReportsDeltas) {
    Node* item = Ui("Item", {0, 0}, {200, 200});
    item->AddComponent<Image>();
    auto* rec = item->AddComponent<Recorder>();
    auto& in = Runtime::Get().input;
    MoveTo(ScreenPt({0, 0}));
    in.PointerDown(0);
    Frame();
    Take();
    MoveTo(ScreenPt({5, 0}));  // within the 10-pixel threshold
    EXPECT_TRUE(Take().empty());
    MoveTo(ScreenPt({15, 0}));
    // 15 pixels from the press is past the threshold, so the drag begins and the first drag event
    // follows in the same frame.
    EXPECT_EQ(Take(), (Steps{"Item.begin", "Item.drag"}));
    MoveTo(ScreenPt({15, 20}));
    EXPECT_EQ(Take(), (Steps{"Item.drag"}));
    ASSERT_EQ(rec->dragDeltas.size(), 2u);
    // The pointer went from x = 5 to x = 15, so the first delta is 10 and not the 15 travelled
    // since the press. The 5 pixels moved below the threshold are not made up for.
    EXPECT_EQ(rec->dragDeltas[0], (Vector2{10, 0}));
    EXPECT_EQ(rec->dragDeltas[1], (Vector2{0, 20}));
    in.PointerUp(0);
    Frame();
    // Item is both the pressed and the dragged node, so the drag does not cancel the click. Drop
    // goes to the node under the pointer, here Item again, and comes before the end of the drag.
    EXPECT_EQ(Take(), (Steps{"Item.up", "Item.click", "Item.drop", "Item.end"}));
}

// The button takes the press and the list takes the drag. Once the list starts dragging, the press
// on the button is given up, which lets a list of buttons be scrolled without clicking them.
TEST_F(Events, DraggingAContainerCancelsTheClickOfTheControlPressed) {
    Node* list = Ui("List", {0, 0}, {300, 300});
    list->AddComponent<Image>();
    list->AddComponent<Recorder>();
    Node* bnode = Ui("Button", {0, 0}, {100, 100}, list);
    bnode->AddComponent<Image>();
    int clicks = 0;
    bnode->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    auto& in = Runtime::Get().input;
    MoveTo(ScreenPt({0, 0}));
    in.PointerDown(0);
    Frame();
    // 30 pixels start a drag but stay inside the button's half height of 50, so the missing click
    // is due to the drag and not to a release outside the button.
    MoveTo(ScreenPt({0, 30}));
    in.PointerUp(0);
    Frame();
    EXPECT_EQ(clicks, 0);
    // No "List.down" or "List.up" appears because the button is the nearer handler for the press;
    // it has no drag handler, so the drag events climb to the list.
    EXPECT_EQ(Take(), (Steps{"List.enter", "List.potential", "List.begin", "List.drag", "List.drop", "List.end"}));
    // Without moving, the same press is a click.
    in.PointerDown(0);
    Frame();
    in.PointerUp(0);
    Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Events, TouchesActLikeAPointerThatEntersOnPressAndLeavesOnRelease) {
    Node* item = Ui("Item", {0, 0}, {100, 100});
    item->AddComponent<Image>();
    item->AddComponent<Recorder>();
    auto& in = Runtime::Get().input;
    // A touch has no hovering phase, so its first frame delivers the enter as well as the press.
    // The id 3 then serves as the pointer id for queries.
    in.SetTouches({Touch{3, ScreenPt({0, 0}), {}, TouchPhase::Began}});
    Frame();
    EXPECT_EQ(Take(), (Steps{"Item.enter", "Item.down", "Item.potential"}));
    EXPECT_TRUE(events->IsPointerOverGameObject(3));
    in.SetTouches({Touch{3, ScreenPt({0, 0}), {}, TouchPhase::Ended}});
    Frame();
    EXPECT_EQ(Take(), (Steps{"Item.up", "Item.click", "Item.exit"}));
    // The data of a touch is dropped once it has ended, so code must not keep using it after the
    // release frame.
    EXPECT_EQ(events->GetPointerData(3), nullptr);
}

TEST_F(Events, SelectionGetsUpdatesUntilAPressElsewhere) {
    Node* item = Ui("Item", {0, 0}, {100, 100});
    item->AddComponent<Image>();
    item->AddComponent<Recorder>();
    Frame();
    events->SetSelectedGameObject(item);
    // Selecting calls the handler at once, with no frame in between; the updates below come once
    // per frame.
    EXPECT_EQ(Take(), (Steps{"Item.select"}));
    Frame();
    Frame();
    EXPECT_EQ(Take(), (Steps{"Item.updateSelected", "Item.updateSelected"}));
    MoveTo(ScreenPt({300, 200}));
    Runtime::Get().input.PointerDown(0);
    Frame();
    // MoveTo runs one frame and the press another, which makes two updates. In the press frame the
    // selected node still gets its update before it is deselected.
    EXPECT_EQ(Take(), (Steps{"Item.updateSelected", "Item.updateSelected", "Item.deselect"}));
    EXPECT_EQ(events->currentSelectedGameObject(), nullptr);
}

TEST_F(Events, ClickCanBeDeliveredToAGivenNodeAndHandlerErrorsStayContained) {
    // Placed before the counter on the same node, so an exception that escaped the dispatch would
    // keep the counter from running.
    struct Thrower : Component, PointerClickHandler {
        void OnPointerClick(PointerEventData&) override { throw std::runtime_error("bad handler"); }
    };
    Node* target = Ui("Target", {300, 300}, {10, 10});
    target->AddComponent<Thrower>();
    auto* counter = target->AddComponent<ClickCounter>();
    // Click works on the node itself, so neither a pointer position nor an image to hit is needed.
    EXPECT_TRUE(ExecuteEvents::Click(target));
    EXPECT_EQ(counter->clicks, 1);  // the handler after the failing one still ran
    // False tells the caller that no component on the node handled the click.
    EXPECT_FALSE(ExecuteEvents::Click(Ui("Plain", {}, {1, 1})));
    // Disabled components are skipped, so the count stays at 1.
    counter->SetEnabled(false);
    ExecuteEvents::Click(target);
    EXPECT_EQ(counter->clicks, 1);
}

TEST_F(Events, MasksClipRaysToTheirRectangle) {
    Node* viewport = Ui("Viewport", {0, 0}, {100, 100});
    viewport->AddComponent<RectMask2D>();
    // Row covers y from 30 to 70 and the mask ends at 50: a ray at 45 hits, while one at 55 is
    // still on Row but clipped away.
    Image* row = ImageAt("Row", {0, 50}, {100, 40}, viewport);  // half of it sticks out at the top
    EXPECT_EQ(HitsAt(ScreenPt({0, 45})), (std::vector<Node*>{row->node()}));
    EXPECT_TRUE(HitsAt(ScreenPt({0, 55})).empty());
}

TEST_F(Events, ScreenPointsMapIntoRectangles) {
    Node* n = Ui("N", {100, 50}, {200, 100});
    auto* rt = GetRectTransform(n);
    rt->SetLocalScale({2, 2, 1});
    Vector2 local;
    // The point is (20, 20) from the pivot on screen; the scale of 2 is divided out, which gives
    // (10, 10) in local units.
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, ScreenPt({120, 70}), nullptr, local));
    EXPECT_NEAR(local.x, 10, 1e-4f);
    EXPECT_NEAR(local.y, 10, 1e-4f);
    // Scaled, the rectangle is 400 by 200 around (100, 50), so its upper right corner is exactly
    // (300, 150). The edge counts as inside and one pixel further does not.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(*rt, ScreenPt({300, 150}), nullptr));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(*rt, ScreenPt({301, 150}), nullptr));
}

TEST_F(Events, CameraCanvasSitsInFrontOfItsCameraAndRaysGoThroughIt) {
    Node* camNode = Node::Create("UICamera");
    camNode->transform().SetPosition({0, 0, -10});
    auto* cam = camNode->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 3;  // six world units from the bottom of the screen to the top
    Node* cnode = Node::Create("CameraCanvas");
    auto* cc = cnode->AddComponent<Canvas>();
    cc->renderMode = RenderMode::ScreenSpaceCamera;
    cc->planeDistance = 5;
    cc->sortingOrder = 1;
    cc->SetWorldCamera(cam);
    cnode->AddComponent<GraphicRaycaster>();
    auto* crt = GetRectTransform(cnode);
    EXPECT_EQ(crt->rect().size(), (Vector2{800, 600}));
    // The camera is at z = -10 and the plane 5 units in front of it, so the canvas lands at -5.
    EXPECT_NEAR(crt->position().z, -5, 1e-4f);
    // Six world units cover 600 pixels, so a canvas unit, still one pixel, is 0.01 world units.
    EXPECT_NEAR(crt->localScale().x, 0.01f, 1e-6f);
    Image* img = ImageAt("Img", {0, 0}, {100, 100}, cnode);
    auto corners = GetRectTransform(img->node())->GetWorldCorners();
    Vector2 s = RectTransformUtility::WorldToScreenPoint(cam, corners[0]);
    // The image is 100 pixels wide around (400, 300), which puts its lower left corner at (350,
    // 250). Rays therefore hit up to x = 450: 440 is on it and 460 is not.
    EXPECT_NEAR(s.x, 350, 0.01f);
    EXPECT_NEAR(s.y, 250, 0.01f);
    EXPECT_EQ(HitsAt({440, 300}), (std::vector<Node*>{img->node()}));
    EXPECT_TRUE(HitsAt({460, 300}).empty());
    // A canvas in camera mode without a camera behaves like an overlay canvas.
    cc->SetWorldCamera(nullptr);
    EXPECT_TRUE(cc->IsOverlay());
    Frame();
    // The image is back to 100 pixels around the screen centre, so an offset of 45 is inside its
    // half size of 50.
    EXPECT_EQ(HitsAt(ScreenPt({45, 45})), (std::vector<Node*>{img->node()}));
}
