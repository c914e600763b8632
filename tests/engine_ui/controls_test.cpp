/*
 * Drives the UI controls the way a player would, with pointer moves, clicks, typed text and keys,
 * and checks the values, events and layout that follow. The tests build their nodes under the
 * fixture's canvas, most through Ui and the dropdown from a JSON document, wire the parts
 * together, attach listeners that record into local lists, and then compare those lists. Listeners
 * are attached after the setup steps whose events should not be counted. Later tests check that a
 * cloned control refers to its own parts, and in what order button listeners run and leave.
 */
#include "ui_fixture.h"

#include <nlohmann/json.hpp>

#include "engine/Template.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

using namespace uitest;

// Adds nothing to the fixture; the separate name keeps these tests apart from Scrolling, which
// builds a scroll view first.
class Controls : public UiTest {};

TEST_F(Controls, SliderClampsRaisesChangesAndFollowsTheDrag) {
    Node* s = Ui("Slider", {0, 0}, {200, 20});
    s->AddComponent<Image>();
    Node* area = Ui("Fill Area", {0, 0}, {0, 0}, s);
    // Anchored to all four edges with no extra size, the area is as wide as the slider, so the
    // fill's width can be worked out from 200.
    GetRectTransform(area)->SetAnchors({0, 0}, {1, 1});
    Node* fill = Ui("Fill", {0, 0}, {0, 0}, area);
    auto* slider = s->AddComponent<Slider>();
    slider->SetFillRect(GetRectTransform(fill));
    slider->SetMinValue(10);
    slider->SetMaxValue(20);
    std::vector<float> seen;
    // Attached once the range is set, so the list holds nothing from the setup.
    slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    slider->SetValue(15);
    slider->SetValue(15);  // unchanged: no event
    slider->SetValue(99);  // clamped
    slider->SetValueWithoutNotify(12);
    EXPECT_EQ(seen, (std::vector<float>{15, 20}));
    // (12 - 10) / (20 - 10) = 0.2. The fill follows by its right anchor, and 0.2 of 200 is 40
    // wide, even though the value was set without an event.
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.2f);
    EXPECT_EQ(GetRectTransform(fill)->anchorMax(), (Vector2{0.2f, 1}));
    EXPECT_FLOAT_EQ(GetRectTransform(fill)->rect().width, 40);
    slider->SetWholeNumbers(true);
    // With whole numbers 13.6 rounds up to 14.
    slider->SetValue(13.6f);
    EXPECT_FLOAT_EQ(slider->value(), 14);
    // Pressing at three quarters of the bar sets the value there; dragging follows.
    seen.clear();
    auto& in = Runtime::Get().input;
    // The bar runs from -100 to 100 around the centre, so x = 50 is 150 / 200 = 0.75 of the way
    // and gives 10 + 0.75 * 10 = 17.5.
    MoveTo(ScreenPt({50, 0}));
    in.PointerDown(0);
    Frame();
    EXPECT_FLOAT_EQ(slider->value(), 18);  // 17.5 rounded
    // The left edge means 0, the minimum. The button is still down, so the move counts as a drag
    // and the value is checked without another Frame.
    MoveTo(ScreenPt({-100, 0}));
    EXPECT_FLOAT_EQ(slider->value(), 10);
    in.PointerUp(0);
    Frame();
    EXPECT_EQ(seen, (std::vector<float>{18, 10}));
    // Right to left: the fill grows from the right edge.
    slider->SetDirection(Slider::Direction::RightToLeft);
    // The middle of 10 to 20 is 0.5, so the left anchor moves to 0.5 and the fill covers the right
    // half.
    slider->SetValue(15);
    EXPECT_EQ(GetRectTransform(fill)->anchorMin(), (Vector2{0.5f, 0}));
}

TEST_F(Controls, TogglesFlipOnClickAndGroupsKeepOneOn) {
    // Builds a toggle with its check mark as a child graphic. A new toggle is on, so joining a
    // group already counts as switching on; the order in which toggles are made decides which one
    // stays on.
    auto makeToggle = [&](const std::string& name, Vector2 pos, ToggleGroup* group) {
        Node* n = Ui(name, pos, {40, 40});
        n->AddComponent<Image>();
        Image* check = ImageAt("Check", {0, 0}, {20, 20}, n);
        auto* t = n->AddComponent<Toggle>();
        t->SetGraphic(check);
        t->SetGroup(group);
        return t;
    };
    Toggle* solo = makeToggle("Solo", {-200, 0}, nullptr);
    std::vector<bool> changes;
    solo->onValueChanged.AddListener([&](bool on) { changes.push_back(on); });
    EXPECT_TRUE(solo->isOn());
    ClickAt(ScreenPt({-200, 0}));
    EXPECT_FALSE(solo->isOn());
    // The mark is hidden by an alpha of 0 on the drawn colour.
    EXPECT_FLOAT_EQ(solo->graphic()->canvasRendererColor().a, 0.f);  // the check mark hides
    ClickAt(ScreenPt({-200, 0}));
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));

    Node* gnode = Ui("Group", {0, 0}, {1, 1});
    auto* group = gnode->AddComponent<ToggleGroup>();
    Toggle* a = makeToggle("A", {0, 0}, group);
    Toggle* b = makeToggle("B", {100, 0}, group);
    // Each newcomer arrives switched on and turns off the one before it, so the last to join wins.
    Toggle* c = makeToggle("C", {200, 0}, group);
    // Joining a group with one toggle on turns the others off.
    EXPECT_FALSE(a->isOn());
    EXPECT_FALSE(b->isOn());
    EXPECT_TRUE(c->isOn());
    std::vector<std::string> log;
    // Attached after the joining, so the log holds changes from clicks alone. The toggle is
    // captured by value because the loop variable is gone by the time a listener runs.
    for (auto* t : {a, b, c})
        t->onValueChanged.AddListener([&log, t](bool on) { log.push_back(t->node()->GetName() + (on ? "+" : "-")); });
    ClickAt(ScreenPt({100, 0}));
    // The toggle losing its place reports before the one taking it, so a listener never hears of
    // two being on.
    EXPECT_EQ(log, (std::vector<std::string>{"C-", "B+"}));
    EXPECT_EQ(group->ActiveToggles(), (std::vector<Toggle*>{b}));
    // Without switch-off, clicking the toggle that is on keeps it on.
    log.clear();
    ClickAt(ScreenPt({100, 0}));
    EXPECT_TRUE(b->isOn());
    // Now the click on B may switch it off and leave the group with none on.
    group->allowSwitchOff = true;
    ClickAt(ScreenPt({100, 0}));
    EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(Controls, InputFieldTakesTypedTextWithinItsLimitAndEndsEditing) {
    Node* n = Ui("Input", {0, 0}, {200, 30});
    n->AddComponent<Image>();
    Node* label = Ui("Text", {0, 0}, {200, 30}, n);
    auto* text = label->AddComponent<Text>();
    auto* field = n->AddComponent<InputField>();
    field->SetTextComponent(text);
    // Five is small enough that the second piece of typing below runs over it.
    field->SetCharacterLimit(5);
    std::vector<std::string> changed, ended;
    field->onValueChanged.AddListener([&](const std::string& s) { changed.push_back(s); });
    field->onEndEdit.AddListener([&](const std::string& s) { ended.push_back(s); });
    events->SendTextInput("ignored");  // nothing is selected
    ClickAt(ScreenPt({0, 0}));
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(events->currentSelectedGameObject(), n);
    events->SendTextInput("ab");
    // Two characters are in already, so three of these five fit. The piece raises a single change
    // event with the cut text, not one per character.
    events->SendTextInput("cdefg");  // cut at five characters
    EXPECT_EQ(field->text(), "abcde");
    EXPECT_EQ(text->text(), "abcde");
    auto& in = Runtime::Get().input;
    // The key press is acted on when the frame runs, so the text is checked after Frame.
    in.PressKey(KeyCode::Backspace);
    Frame();
    EXPECT_EQ(field->text(), "abcd");
    in.PressKey(KeyCode::Return);
    Frame();
    EXPECT_FALSE(field->isFocused());
    // The text sent before the click and the cut-off letters leave no trace here, and Return adds
    // an end event but no change.
    EXPECT_EQ(changed, (std::vector<std::string>{"ab", "abcde", "abcd"}));
    EXPECT_EQ(ended, (std::vector<std::string>{"abcd"}));
    events->SendTextInput("x");  // not focused any more
    EXPECT_EQ(field->text(), "abcd");
    // Escape restores the text the field had when it was focused.
    field->ActivateInputField();
    events->SendTextInput("z");
    in.PressKey(KeyCode::Escape);
    Frame();
    EXPECT_EQ(field->text(), "abcd");
    EXPECT_EQ(ended.back(), "abcd");
    // The limit counts UTF-16 units: a character outside the BMP takes two.
    field->SetText("");
    field->ActivateInputField();
    // Three emoji of four UTF-8 bytes and two UTF-16 units each. Two take 4 units; a third would
    // make 6, over the limit of 5, so it is dropped whole and never split in half.
    events->SendTextInput("\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80");
    EXPECT_EQ(field->text(), "\xf0\x9f\x98\x80\xf0\x9f\x98\x80");
    // Number fields keep only what a number may hold; selecting elsewhere ends the edit.
    field->contentType = InputField::ContentType::IntegerNumber;
    field->SetText("");
    // The letter and the point are left out one by one while the characters around them are kept.
    events->SendTextInput("-1a2.3");
    EXPECT_EQ(field->text(), "-123");
    // Counted as a difference, because earlier edits have already filled the list; losing focus
    // must end the edit exactly once.
    size_t before = ended.size();
    ClickAt(ScreenPt({300, 250}));
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended.size(), before + 1);
}

TEST_F(Controls, DropdownChoosesAmongOptionsThroughItsList) {
    // Registered under its name so that the option's "image": "flag_in" can find it. It needs no
    // texture, since the test compares only the sprite pointer.
    auto sprite = std::make_shared<Sprite>("flag_in", nullptr, Rect{0, 0, 32, 32});
    UIAssets::Add(sprite);
    // The row that stands for one option: 30 high, stretched across the content and hung from its
    // top edge. In nlohmann's brace syntax a list made up solely of pairs that begin with a string
    // becomes an object and other lists become arrays, so a change in the nesting can change the
    // kind of value.
    nlohmann::json item = {
        {"name", "Item"},
        {"components",
         {{{"type", "RectTransform"}, {"anchorMin", {0, 1}}, {"anchorMax", {1, 1}}, {"pivot", {0.5, 1}}, {"sizeDelta", {0, 30}}},
          {{"type", "Image"}},
          {{"type", "Toggle"}}}},
        {"children",
         {{{"name", "Label"},
           {"components",
            {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}},
             {{"type", "Text"}}}}},
          {{"name", "Icon"},
           {"components", {{{"type", "RectTransform"}, {"sizeDelta", {20, 20}}}, {{"type", "Image"}}}}}}}};
    // Paths such as "Template/Content/Item/Label" start at the dropdown's own node. The options
    // appear in three forms: text alone, text with an image, and a bare string. The template is
    // inactive, so its sample row is not shown as an option.
    nlohmann::json doc = {
        {"name", "Dropdown"},
        {"components",
         {{{"type", "RectTransform"}, {"sizeDelta", {160, 30}}},
          {{"type", "Image"}},
          {{"type", "Dropdown"},
           {"captionText", "Caption"},
           {"captionImage", "CaptionIcon"},
           {"template", "Template"},
           {"itemText", "Template/Content/Item/Label"},
           {"itemImage", "Template/Content/Item/Icon"},
           {"options", {{{"text", "English"}}, {{"text", "Hindi"}, {"image", "flag_in"}}, "Arabic"}},
           {"value", 0}}}},
        {"children",
         {{{"name", "Caption"}, {"components", {{{"type", "Text"}}}}},
          {{"name", "CaptionIcon"}, {"components", {{{"type", "Image"}}}}},
          {{"name", "Template"},
           {"active", false},
           {"components", {{{"type", "RectTransform"}, {"anchoredPosition", {0, -200}}, {"sizeDelta", {160, 300}}}}},
           {"children",
            {{{"name", "Content"},
              {"components",
               {{{"type", "RectTransform"}, {"anchorMin", {0, 1}}, {"anchorMax", {1, 1}}, {"pivot", {0.5, 1}},
                 {"sizeDelta", {0, 30}}}}},
              {"children", {item}}}}}}}}};
    Node* n = Instantiate(doc, canvasNode);
    auto* dd = n->GetComponent<Dropdown>();
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(dd->options().size(), 3u);
    EXPECT_EQ(dd->captionText()->text(), "English");
    // "English" has no image, so the caption's image is switched off instead of showing an empty
    // one.
    EXPECT_FALSE(dd->captionImage()->enabled());
    std::vector<int> values;
    dd->onValueChanged.AddListener([&](int v) { values.push_back(v); });
    dd->SetValue(1);
    EXPECT_EQ(dd->captionText()->text(), "Hindi");
    EXPECT_EQ(dd->captionImage()->sprite(), sprite);
    dd->SetValue(7);  // clamped to the last option
    EXPECT_EQ(dd->value(), 2);
    // The event carries the clamped value 2, not the 7 that was asked for.
    EXPECT_EQ(values, (std::vector<int>{1, 2}));

    // A click outside the open list closes it and changes nothing.
    ClickAt(ScreenPt({0, 0}));
    ASSERT_TRUE(dd->IsExpanded());
    ASSERT_NE(dd->blockerNode(), nullptr);
    ClickAt(ScreenPt({350, 250}));
    EXPECT_FALSE(dd->IsExpanded());
    EXPECT_EQ(dd->value(), 2);
    // Lets a frame pass after closing before the list is opened a second time.
    Frame();
    ClickAt(ScreenPt({0, 0}));
    ASSERT_TRUE(dd->IsExpanded());
    Node* content = dd->listNode()->FindChild("Content");
    ASSERT_NE(content, nullptr);
    std::vector<Node*> items;
    // Inactive children are skipped, so the count covers just the rows on show, one per option.
    for (auto& ch : content->Children())
        if (ch->activeSelf()) items.push_back(ch.get());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1]->FindChild("Label")->GetComponent<Text>()->text(), "Hindi");
    EXPECT_EQ(items[1]->FindChild("Icon")->GetComponent<Image>()->sprite(), sprite);
    // Rows stack downwards, one item height apart.
    EXPECT_NEAR(GetRectTransform(items[0])->GetWorldCorners()[1].y - GetRectTransform(items[1])->GetWorldCorners()[1].y,
                30, 1e-3f);
    // The row of the current value, 2, is the one marked when the list opens.
    EXPECT_TRUE(items[2]->GetComponent<Toggle>()->isOn());
    EXPECT_FALSE(items[0]->GetComponent<Toggle>()->isOn());
    // Choosing an item (the list is in front of the blocker) sets the value and closes the list.
    Vector3 itemCorner = GetRectTransform(items[0])->GetWorldCorners()[0];
    Vector2 onItem{itemCorner.x + 5, itemCorner.y + 5};
    Node* front = HitsAt(onItem).front();
    // The hit in front may be a part of the row, such as its label, so descendants count as well.
    EXPECT_TRUE(front == items[0] || front->IsChildOf(items[0])) << front->Path();
    ClickAt(onItem);
    EXPECT_EQ(dd->value(), 0);
    EXPECT_FALSE(dd->IsExpanded());
    EXPECT_EQ(values.back(), 0);
    // The list's node is looked for a frame after closing, when it must be gone.
    Frame();
    EXPECT_EQ(n->FindChild("Dropdown List"), nullptr);
    dd->ClearOptions();
    // With the value at 0, the caption takes the text of the first new option.
    dd->AddOptions(std::vector<std::string>{"x", "y"});
    EXPECT_EQ(dd->captionText()->text(), "x");
}

// Builds a vertical scroll view 200 high with content 1000 high, so 800 units are hidden. The
// content hangs from the top edge by its anchors and pivot, which makes its anchored y the
// distance scrolled: 0 at the top, 800 at the bottom.
class Scrolling : public UiTest {
protected:
    void SetUp() override {
        // Must come first, because the nodes below are placed on the canvas of the base fixture.
        UiTest::SetUp();
        Node* view = Ui("Scroll", {0, 0}, {200, 200});
        view->AddComponent<Image>();
        scroll = view->AddComponent<ScrollRect>();
        Node* viewport = Ui("Viewport", {0, 0}, {0, 0}, view);
        GetRectTransform(viewport)->SetAnchors({0, 0}, {1, 1});
        viewport->AddComponent<RectMask2D>();
        Node* contentNode = Ui("Content", {0, 0}, {0, 1000}, viewport);
        content = GetRectTransform(contentNode);
        content->SetAnchors({0, 1}, {1, 1});
        content->SetPivot({0.5f, 1});
        // The anchors and the pivot have changed, so the position is set again relative to the new
        // ones.
        content->SetAnchoredPosition({0, 0});
        scroll->SetViewport(GetRectTransform(viewport));
        scroll->SetContent(content);
        scroll->horizontal = false;
        scroll->onValueChanged.AddListener([this](Vector2 p) { positions.push_back(p); });
        // Runs the first frame and then drops what it reported, so each test starts with an empty
        // list.
        Frame();
        positions.clear();
    }
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    std::vector<Vector2> positions;
};

TEST_F(Scrolling, NormalizedPositionMapsTheContentRange) {
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.f);  // at the top
    // The normalized value counts from the bottom: y = (1 - value) * 800, so 0 gives 800 and 0.25
    // gives 600.
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 800);
    scroll->SetNormalizedPosition({0, 0.25f});
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 600);
    EXPECT_FLOAT_EQ(scroll->normalizedPosition().y, 0.25f);
    EXPECT_TRUE(positions.empty());  // reported in the next frame
    Frame();
    // Two positions were set before the frame, but there is one report and it holds the last of
    // them.
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_FLOAT_EQ(positions[0].y, 0.25f);
    Frame();
    EXPECT_EQ(positions.size(), 1u);  // nothing moved
    // A content shorter than the view has nothing hidden: setting a position moves nothing and
    // reading one divides by nothing.
    content->SetSizeDelta({0, 100});
    content->SetAnchoredPosition({0, 0});
    scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);
    float p = scroll->verticalNormalizedPosition();
    // With no range to divide by, either end is accepted as the answer; what matters is that the
    // result is not NaN or infinite.
    EXPECT_TRUE(p == 0.f || p == 1.f) << p;
}

TEST_F(Scrolling, DragMovesTheContentInertiaCarriesItAndElasticityBringsItBack) {
    auto& in = Runtime::Get().input;
    MoveTo(ScreenPt({0, 0}));
    in.PointerDown(0);
    Frame();
    MoveTo(ScreenPt({0, 20}));   // past the threshold: the drag starts here
    // The drag counts from where it started, at 20, so the content moves by 70 - 20 = 50 and does
    // not jump by the threshold.
    MoveTo(ScreenPt({0, 70}));
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 50);
    EXPECT_GT(scroll->velocity().y, 0);
    in.PointerUp(0);
    Frame();
    float released = content->anchoredPosition().y;
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_GT(content->anchoredPosition().y, released);  // still moving after the release
    for (int i = 0; i < 600; ++i) Frame();
    // Exactly zero, not just small: the slowing down has to come to a real stop.
    EXPECT_EQ(scroll->velocity(), (Vector2{}));
    EXPECT_FALSE(positions.empty());
    // Pulled past the top, it springs back.
    scroll->SetVelocity({0, -3000});
    for (int i = 0; i < 300; ++i) Frame();
    EXPECT_NEAR(content->anchoredPosition().y, 0, 0.5f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.f, 1e-3f);
    // Clamped views stop at the edge.
    scroll->movementType = ScrollRect::MovementType::Clamped;
    scroll->SetVelocity({0, 100000});
    for (int i = 0; i < 120; ++i) Frame();
    // The 800 is exact: in clamped mode even a huge velocity may not carry the content past the
    // end.
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 800);
}

TEST_F(Controls, CopiesOfLiveControlsPointIntoTheCopy) {
    Node* cell = Ui("Cell", {0, 0}, {300, 200});
    cell->AddComponent<Image>();
    // Slider with its fill.
    Node* s = Ui("Slider", {0, 60}, {200, 20}, cell);
    Node* fill = Ui("Fill", {}, {}, s);
    auto* slider = s->AddComponent<Slider>();
    slider->SetFillRect(GetRectTransform(fill));
    // The values set on the controls in this test differ from the defaults where it matters, so a
    // clone that merely started afresh would be noticed.
    slider->SetValue(0.25f);
    // Toggle with its check mark.
    Node* t = Ui("Toggle", {0, 20}, {30, 30}, cell);
    t->AddComponent<Image>();
    Image* check = ImageAt("Check", {}, {10, 10}, t);
    auto* toggle = t->AddComponent<Toggle>();
    toggle->SetGraphic(check);
    // A toggle starts on, so the off state shows that the copy took over the value.
    toggle->SetIsOn(false);
    // Input field with its label.
    Node* in = Ui("Input", {0, -20}, {200, 30}, cell);
    Node* label = Ui("Label", {}, {200, 30}, in);
    auto* field = in->AddComponent<InputField>();
    field->SetTextComponent(label->AddComponent<Text>());
    field->SetCharacterLimit(8);
    field->SetText("hello");
    // Scroll view with viewport and content.
    Node* sv = Ui("Scroll", {0, -70}, {200, 60}, cell);
    Node* vp = Ui("Viewport", {}, {200, 60}, sv);
    Node* content = Ui("Content", {}, {200, 400}, vp);
    auto* scroll = sv->AddComponent<ScrollRect>();
    scroll->SetViewport(GetRectTransform(vp));
    scroll->SetContent(GetRectTransform(content));
    scroll->horizontal = false;

    Node* copy = Clone(*cell, canvasNode);
    auto* cs = copy->FindChild("Slider")->GetComponent<Slider>();
    // Looked up inside the copy: a reference still pointing at the original's fill would move the
    // wrong bar.
    EXPECT_EQ(cs->fillRect(), GetRectTransform(copy->FindChild("Slider/Fill")));
    EXPECT_FLOAT_EQ(cs->value(), 0.25f);
    auto* ct = copy->FindChild("Toggle")->GetComponent<Toggle>();
    EXPECT_EQ(ct->graphic(), copy->FindChild("Toggle/Check")->GetComponent<Image>());
    EXPECT_FALSE(ct->isOn());
    // The target graphic was never set by hand; the toggle uses the Image on its own node, and the
    // copy has to use the one on its own.
    EXPECT_EQ(ct->targetGraphic(), copy->FindChild("Toggle")->GetComponent<Image>());
    auto* cf = copy->FindChild("Input")->GetComponent<InputField>();
    EXPECT_EQ(cf->textComponent(), copy->FindChild("Input/Label")->GetComponent<Text>());
    EXPECT_EQ(cf->text(), "hello");
    EXPECT_EQ(cf->characterLimit(), 8);
    auto* csr = copy->FindChild("Scroll")->GetComponent<ScrollRect>();
    EXPECT_EQ(csr->content(), GetRectTransform(copy->FindChild("Scroll/Viewport/Content")));
    EXPECT_EQ(csr->viewport(), GetRectTransform(copy->FindChild("Scroll/Viewport")));
    EXPECT_FALSE(csr->horizontal);
    // Run-time listeners belong to the original only.
    int clicks = 0;
    toggle->onValueChanged.AddListener([&](bool) { ++clicks; });
    // A second copy is needed, since the first was made before the listener was added. It starts
    // off, so switching it on is a real change that would reach a copied listener.
    Node* copy2 = Clone(*cell, canvasNode);
    copy2->FindChild("Toggle")->GetComponent<Toggle>()->SetIsOn(true);
    EXPECT_EQ(clicks, 0);
}

namespace {
// Records calls in order. Its methods are bound by object and method, so an equal delegate can be
// built again later to remove the listener.
struct ClickLog {
    std::vector<std::string> seen;
    void First() { seen.push_back("first"); }
    void Second() { seen.push_back("second"); }
};
} // namespace

TEST_F(Controls, ButtonListenersRunInOrderAndLeaveByIdOrAnEqualDelegate) {
    Node* n = Ui("Button", {0, 0}, {100, 40});
    n->AddComponent<Image>();
    auto* button = n->AddComponent<Button>();
    button->transition = Selectable::Transition::None;
    // The bound delegates and the lambdas refer to this local, so it has to outlive the clicks
    // below.
    ClickLog log;
    button->onClick.AddListener(engine::Delegate<void()>::Bind(&log, &ClickLog::First));
    // The id is kept because a lambda cannot be built again as an equal delegate.
    auto id = button->onClick.AddListener([&] { log.seen.push_back("lambda"); });
    button->onClick.AddListener(engine::Delegate<void()>::Bind(&log, &ClickLog::Second));
    // A listener added while the event runs is called from the next click on.
    button->onClick.AddListener([&] {
        // Runs at each click and adds one more listener each time. The first click adds one that
        // is heard in the second; the one added during the second is not heard there, so "late"
        // shows up once.
        button->onClick.AddListener([&] { log.seen.push_back("late"); });
    });
    ClickAt(ScreenPt({0, 0}));
    EXPECT_EQ(log.seen, (std::vector<std::string>{"first", "lambda", "second"}));
    log.seen.clear();
    button->onClick.RemoveListener(id);
    // A freshly built delegate with the same object and method matches the one added; the result
    // is the number of listeners removed.
    EXPECT_EQ(button->onClick.RemoveListener(engine::Delegate<void()>::Bind(&log, &ClickLog::First)), 1u);
    button->Press();
    EXPECT_EQ(log.seen, (std::vector<std::string>{"second", "late"}));
    // A button that is not interactable does not raise its click.
    log.seen.clear();
    button->SetInteractable(false);
    // Tried both directly and through the pointer, so the check for being interactable has to hold
    // on both ways in.
    button->Press();
    ClickAt(ScreenPt({0, 0}));
    EXPECT_TRUE(log.seen.empty());
}
