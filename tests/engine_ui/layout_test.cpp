/*
 * Checks the rectangles that anchors, pivots, layout groups, size fitters and JSON templates
 * produce, mostly through their world corners. On the overlay canvas these corners are screen
 * pixels, with (0, 0) at the lower left and the centre at (400, 300). They are indexed 0 lower
 * left, 1 upper left, 2 upper right and 3 lower right. Changes to a rect transform can be read
 * back at once, while groups and fitters are given a layout pass first, through
 * ForceUpdateCanvases or Frame().
 */
#include "ui_fixture.h"

#include <nlohmann/json.hpp>

#include "engine/Template.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

using namespace uitest;

namespace {
// Compares x and y with a small tolerance for float rounding and leaves z out.
void ExpectCorner(Vector3 c, float x, float y) {
    EXPECT_NEAR(c.x, x, 1e-3f);
    EXPECT_NEAR(c.y, y, 1e-3f);
}
} // namespace

class Layout : public UiTest {};

TEST_F(Layout, RootCanvasCoversTheScreenAndFollowsItsSize) {
    auto* rt = GetRectTransform(canvasNode);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->rect().size(), (Vector2{800, 600}));
    auto corners = rt->GetWorldCorners();
    ExpectCorner(corners[0], 0, 0);
    ExpectCorner(corners[2], 800, 600);

    auto* scaler = canvasNode->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {400, 300};
    // Applies the scale without waiting for a frame. 800 / 400 and 600 / 300 both give 2, and the
    // canvas then measures 400 by 300 units.
    scaler->Apply();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.f);
    EXPECT_EQ(rt->rect().size(), (Vector2{400, 300}));
    ExpectCorner(rt->GetWorldCorners()[2], 800, 600);  // still the whole screen in pixels

    Runtime::Get().screen.width = 1000;
    Frame();  // the scaler and the canvas follow the new screen size
    // The two ratios now differ: 1000 / 400 = 2.5 and 600 / 300 = 2. The width decides.
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.5f);
    ExpectCorner(rt->GetWorldCorners()[2], 1000, 600);
}

TEST_F(Layout, StretchedChildrenFollowTheParentAndKeepTheirOffsets) {
    Node* panel = Ui("Panel", {0, 0}, {400, 300});
    Node* fill = Ui("Fill", {0, 0}, {0, 0}, panel);
    auto* frt = GetRectTransform(fill);
    // With the anchors on opposite corners the size comes from the parent, and the offsets are
    // distances from the parent's corners: 400 - 10 - 30 = 360 wide and 300 - 20 - 40 = 240 high.
    frt->SetAnchors({0, 0}, {1, 1});
    frt->SetOffsetMin({10, 20});
    frt->SetOffsetMax({-30, -40});
    EXPECT_EQ(frt->rect().size(), (Vector2{360, 240}));
    // A corner-anchored child: 20 units in from the parent's upper-right corner.
    Node* badge = Ui("Badge", {0, 0}, {50, 50}, panel);
    auto* brt = GetRectTransform(badge);
    brt->SetAnchors({1, 1}, {1, 1});
    brt->SetPivot({1, 1});
    brt->SetAnchoredPosition({-20, -20});

    // Takes the panel's size and derives the expected corners from it, so the same relations can
    // be tested before and after a resize. The badge ends 20 units inside the panel's corner and,
    // being 50 wide, starts 70 inside it.
    auto check = [&](float w, float h) {
        // Parent centred on the screen at (400, 300).
        auto c = frt->GetWorldCorners();
        ExpectCorner(c[0], 400 - w / 2 + 10, 300 - h / 2 + 20);
        ExpectCorner(c[2], 400 + w / 2 - 30, 300 + h / 2 - 40);
        auto b = brt->GetWorldCorners();
        ExpectCorner(b[2], 400 + w / 2 - 20, 300 + h / 2 - 20);
        ExpectCorner(b[0], 400 + w / 2 - 70, 300 + h / 2 - 70);
    };
    check(400, 300);
    GetRectTransform(panel)->SetSizeDelta({600, 500});
    // The resize reaches the child without a frame: 600 - 40 = 560 and 500 - 60 = 440, while the
    // stored offsets stay as they were.
    EXPECT_EQ(frt->rect().size(), (Vector2{560, 440}));
    EXPECT_EQ(frt->offsetMin(), (Vector2{10, 20}));
    EXPECT_EQ(frt->offsetMax(), (Vector2{-30, -40}));
    EXPECT_EQ(brt->anchoredPosition(), (Vector2{-20, -20}));
    check(600, 500);
    // The grandchild chain follows too.
    Node* inner = Ui("Inner", {0, 0}, {0, 0}, fill);
    // Inner has no size of its own, so it fills exactly the left half of Fill: 80 by 40 once the
    // panel is 200 by 100.
    GetRectTransform(inner)->SetAnchors({0, 0}, {0.5f, 1});
    GetRectTransform(panel)->SetSizeDelta({200, 100});
    EXPECT_EQ(GetRectTransform(inner)->rect().size(), (Vector2{(200 - 40) / 2.f, 100 - 60}));
}

TEST_F(Layout, PivotPlacesTheRectangleAroundThePosition) {
    Node* n = Ui("N", {0, 0}, {100, 50});
    auto* rt = GetRectTransform(n);
    // The rectangle is given relative to the pivot, so a centred pivot puts its lower left corner
    // at minus half the size.
    EXPECT_EQ(rt->rect(), (Rect{-50, -25, 100, 50}));
    rt->SetPivot({0, 0});  // the anchored position stays; the rectangle grows from it
    EXPECT_EQ(rt->rect(), (Rect{0, 0, 100, 50}));
    ExpectCorner(rt->GetWorldCorners()[0], 400, 300);
    ExpectCorner(rt->GetWorldCorners()[2], 500, 350);
    rt->SetPivot({1, 1});
    ExpectCorner(rt->GetWorldCorners()[2], 400, 300);
    // Scale and rotation of the node apply to its world corners.
    rt->SetLocalScale({2, 2, 1});
    // Scaling works around the pivot, now the upper right corner at (400, 300): 400 - 2 * 100 =
    // 200 and 300 - 2 * 50 = 200.
    ExpectCorner(rt->GetWorldCorners()[0], 200, 200);
    // Moving the transform directly moves the anchored position with it.
    rt->SetLocalPosition({10, 5, 0});
    EXPECT_EQ(rt->anchoredPosition(), (Vector2{10, 5}));
}

TEST_F(Layout, EdgeInsetsAndSizeAlongAnchors) {
    Node* panel = Ui("Panel", {0, 0}, {400, 300});
    Node* bar = Ui("Bar", {0, 0}, {10, 10}, panel);
    auto* rt = GetRectTransform(bar);
    // The panel spans x from 200 to 600 and y from 150 to 450, so an inset of 5 and a size of 40
    // put the bar between y = 405 and 445. The second call sets the other axis and leaves this one
    // alone.
    rt->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 5, 40);
    rt->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, 0, 400);
    auto c = rt->GetWorldCorners();
    ExpectCorner(c[1], 200, 450 - 5);  // upper left: the panel's left edge, 5 below its top
    ExpectCorner(c[3], 600, 450 - 45);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 100);
    EXPECT_FLOAT_EQ(rt->rect().width, 100);
}

TEST_F(Layout, TemplatesDescribeRectTransforms) {
    // In this JSON library a brace list made up of pairs that start with a string becomes an
    // object, and other lists become arrays. The extra braces around a single component are what
    // make "components" an array.
    nlohmann::json doc = {
        {"name", "Panel"},
        {"components", {{{"type", "RectTransform"}, {"sizeDelta", {300, 200}}, {"anchoredPosition", {10, 20}}}}},
        {"children",
         {{{"name", "Fill"},
           {"components",
            {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {-20, -20}}},
             {{"type", "Image"}, {"color", {1, 0, 0, 1}}, {"raycastTarget", false}}}}}}}};
    Node* panel = Instantiate(doc, canvasNode);
    Node* fill = panel->FindChild("Fill");
    ASSERT_NE(fill, nullptr);
    auto* rt = GetRectTransform(fill);
    ASSERT_NE(rt, nullptr);
    // Fill is stretched over the 300 by 200 panel, so its sizeDelta of -20 is taken off the
    // parent's size.
    EXPECT_EQ(rt->rect().size(), (Vector2{280, 180}));
    EXPECT_EQ(GetRectTransform(panel)->anchoredPosition(), (Vector2{10, 20}));
    auto* img = fill->GetComponent<Image>();
    ASSERT_NE(img, nullptr);
    EXPECT_FALSE(img->raycastTarget);
    EXPECT_EQ(img->color(), (Color{1, 0, 0, 1}));
    // A copy made through the template document keeps the rectangles.
    Node* copy = Clone(*panel, canvasNode);
    EXPECT_EQ(GetRectTransform(copy->FindChild("Fill"))->rect().size(), (Vector2{280, 180}));
    EXPECT_EQ(GetRectTransform(copy)->anchoredPosition(), (Vector2{10, 20}));
}

TEST_F(Layout, VerticalGroupStacksChildrenByTheirLayoutSizes) {
    Node* list = Ui("List", {0, 0}, {200, 400});
    auto* group = list->AddComponent<VerticalLayoutGroup>();
    group->padding = {5, 5, 10, 10};
    group->spacing = 4;
    // Keeps the rows at their preferred heights; otherwise they would be stretched to share the
    // free space in the 400 high list.
    group->childForceExpandHeight = false;
    float heights[] = {30, 50, 20};
    std::vector<RectTransform*> rows;
    for (int i = 0; i < 3; ++i) {
        Node* row = Ui("Row" + std::to_string(i), {0, 0}, {10, 10}, list);
        row->AddComponent<LayoutElement>()->SetPreferredHeight(heights[i]);
        rows.push_back(GetRectTransform(row));
    }
    Canvas::ForceUpdateCanvases();
    // The list reaches from y = 100 to 500, and the top padding of 10 puts the first row at 490.
    // The next rows start at 490 - 30 - 4 = 456 and 456 - 50 - 4 = 402.
    float top = 300 + 200 - 10;
    for (int i = 0; i < 3; ++i) {
        auto c = rows[size_t(i)]->GetWorldCorners();
        EXPECT_NEAR(c[1].y, top, 1e-3f) << i;
        EXPECT_NEAR(c[0].y, top - heights[i], 1e-3f) << i;
        EXPECT_NEAR(c[0].x, 300 + 5, 1e-3f) << i;   // width: the group's inner width
        EXPECT_NEAR(c[2].x, 500 - 5, 1e-3f) << i;
        top -= heights[i] + 4;
    }
    // Padding 20, rows 100 and two gaps of 4 make 128. This is what the content asks for, not the
    // 400 the list really has.
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(*GetRectTransform(list)), 20 + 30 + 50 + 20 + 8);
    // A child that ignores layout is left alone; the others close the gap on the next frame.
    rows[0]->node()->GetComponent<LayoutElement>()->SetIgnoreLayout(true);
    Frame();
    EXPECT_NEAR(rows[1]->GetWorldCorners()[1].y, 300 + 200 - 10, 1e-3f);
}

TEST_F(Layout, GridPlacesCellsInRowsAndContentSizeFitterGrowsToThem) {
    Node* content = Ui("Content", {0, 0}, {230, 0});
    auto* rt = GetRectTransform(content);
    // With the pivot at the upper left, the fitter's new height extends the content downwards and
    // the upper left corner stays in place.
    rt->SetPivot({0, 1});
    auto* grid = content->AddComponent<GridLayoutGroup>();
    grid->cellSize = {100, 50};
    grid->spacing = {10, 5};
    grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    grid->constraintCount = 2;
    auto* fitter = content->AddComponent<ContentSizeFitter>();
    fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    std::vector<RectTransform*> cells;
    // The 1 by 1 size does not matter, since the grid gives its children the cell size.
    for (int i = 0; i < 5; ++i) cells.push_back(GetRectTransform(Ui("Cell" + std::to_string(i), {}, {1, 1}, content)));
    Canvas::ForceUpdateCanvases();
    // Five cells in two columns need three rows, so the height grows from 0 to 160.
    EXPECT_FLOAT_EQ(rt->rect().height, 3 * 50 + 2 * 5);
    Vector3 origin = rt->GetWorldCorners()[1];  // upper left of the content
    for (int i = 0; i < 5; ++i) {
        auto c = cells[size_t(i)]->GetWorldCorners();
        // A column step is 100 + 10 and a row step 50 + 5. Cell 4, for example, is in column 0 of
        // row 2, at (0, 110) from the upper left.
        EXPECT_NEAR(c[1].x - origin.x, float(i % 2) * 110, 1e-3f) << i;
        EXPECT_NEAR(origin.y - c[1].y, float(i / 2) * 55, 1e-3f) << i;
        EXPECT_EQ(cells[size_t(i)]->rect().size(), (Vector2{100, 50}));
    }
}

TEST_F(Layout, ContentSizeFitterSizesTextToItsPreferredWidth) {
    Node* label = Ui("Label", {0, 0}, {10, 10});
    auto* text = label->AddComponent<Text>();
    text->SetFontSize(20);
    text->SetHorizontalOverflow(Text::HorizontalWrapMode::Overflow);
    text->SetText("abcd");
    auto* fitter = label->AddComponent<ContentSizeFitter>();
    fitter->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    Frame();
    auto* rt = GetRectTransform(label);
    // A character here is half the font size wide, so four of them at size 20 take 40 units; the
    // single line is 23 high.
    EXPECT_FLOAT_EQ(rt->rect().width, 4 * 0.5f * 20);
    EXPECT_FLOAT_EQ(rt->rect().height, 20 * 1.15f);
    text->SetText("abcdefgh");  // a text change asks for a new layout pass
    Frame();
    EXPECT_FLOAT_EQ(rt->rect().width, 8 * 0.5f * 20);
}

// A node has one transform, so adding the image must swap the plain one for a rect transform and
// carry over the position already read.
TEST_F(Layout, APlainTransformInATemplateBecomesTheUiRectangleItsComponentsNeed) {
    // "Transform" first, then a UI component that replaces it: the fields still reach the node.
    nlohmann::json doc = {{"name", "Icon"},
                          {"components", {{{"type", "Transform"}, {"position", {12, 34, 0}}}, {{"type", "Image"}}}}};
    Node* n = Instantiate(doc, canvasNode);
    auto* rt = GetRectTransform(n);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->localPosition(), (Vector3{12, 34, 0}));
}
