#include "ui_fixture.h"

#include <nlohmann/json.hpp>

#include "engine/HostError.h"
#include "engine/Template.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"

using namespace uitest;

class TextLabel : public UiTest {
protected:
    Text* Label(Vector2 size, const std::string& s, int fontSize = 10) {
        Node* n = Ui("Label", {0, 0}, size);
        auto* t = n->AddComponent<Text>();
        t->SetFontSize(fontSize);
        t->SetText(s);
        return t;
    }
};

TEST_F(TextLabel, PreferredSizesComeFromTheFontMetric) {
    auto font = std::make_shared<Font>("Mono", 0.6f, 1.25f);
    font->SetAdvance(U'W', 1.0f);
    Text* t = Label({1000, 100}, "AW W");
    t->SetFont(font);
    // A, W, space, W at font size 10.
    EXPECT_FLOAT_EQ(t->preferredWidth(), (0.6f + 1.0f + 0.6f + 1.0f) * 10);
    EXPECT_FLOAT_EQ(t->preferredHeight(), 12.5f);
    t->SetText("ab\ncdef\n");
    EXPECT_FLOAT_EQ(t->preferredWidth(), 4 * 6.f);
    EXPECT_FLOAT_EQ(t->preferredHeight(), 3 * 12.5f);  // the trailing break starts an empty line
    // Wide and combining characters: a CJK character takes a full em, a combining mark none.
    t->SetText("\xe4\xb8\xad" "e\xcc\x81");
    EXPECT_FLOAT_EQ(t->preferredWidth(), 10 + 6);
    // Markup tags are not drawn.
    t->SetText("<b>ab</b><color=#ff0000>c</color>");
    EXPECT_FLOAT_EQ(t->preferredWidth(), 3 * 6.f);
    t->SetSupportRichText(false);
    EXPECT_GT(t->preferredWidth(), 3 * 6.f);
}

TEST_F(TextLabel, WrapsAtSpacesWithinTheRectangleWidth) {
    // Default font: 0.5 em per character, lines 1.15 em apart.
    Text* t = Label({60, 100}, "aaa bbb ccccccccccccccc");
    auto lines = t->DisplayedLines();
    // 12 characters fit in 60 units at size 10.
    EXPECT_EQ(lines, (std::vector<std::string>{"aaa bbb", "cccccccccccc", "ccc"}));
    EXPECT_FLOAT_EQ(t->preferredHeight(), 3 * 11.5f);
    EXPECT_FLOAT_EQ(t->preferredWidth(), 23 * 5.f);  // preferred width does not wrap
    // Lines below the rectangle are cut unless vertical overflow is allowed.
    GetRectTransform(t->node())->SetSizeDelta({60, 25});
    EXPECT_EQ(t->DisplayedLines().size(), 2u);
    t->SetVerticalOverflow(Text::VerticalWrapMode::Overflow);
    EXPECT_EQ(t->DisplayedLines().size(), 3u);
    t->SetHorizontalOverflow(Text::HorizontalWrapMode::Overflow);
    EXPECT_EQ(t->DisplayedLines(), (std::vector<std::string>{"aaa bbb ccccccccccccccc"}));
}

TEST_F(TextLabel, BestFitUsesTheLargestSizeThatFits) {
    Text* t = Label({100, 30}, "abcdefghij", 14);
    t->SetResizeTextForBestFit(true);
    t->SetResizeTextMinSize(4);
    t->SetResizeTextMaxSize(40);
    // At size 20 the ten characters (half an em each) fill the 100 units exactly, one line 23
    // high. At 21 the word breaks into two lines, 48.3 high: too high for 30.
    EXPECT_EQ(t->fontSizeUsedForBestFit(), 20);
    EXPECT_EQ(t->DisplayedLines().size(), 1u);
    EXPECT_FLOAT_EQ(t->mesh().vertices[6].x, -30.f);  // drawn at the fitted size: the second character ends 20 in
    GetRectTransform(t->node())->SetSizeDelta({100, 200});
    // 200 high: even the largest size fits (two lines of five characters, 92 high).
    EXPECT_EQ(t->fontSizeUsedForBestFit(), 40);
    EXPECT_EQ(t->DisplayedLines(), (std::vector<std::string>{"abcde", "fghij"}));
    t->SetResizeTextMaxSize(12);
    EXPECT_EQ(t->fontSizeUsedForBestFit(), 12);
    t->SetResizeTextForBestFit(false);
    EXPECT_EQ(t->fontSizeUsedForBestFit(), 14);
    // Preferred sizes ignore best fit.
    EXPECT_FLOAT_EQ(t->preferredWidth(), 10 * 7.f);
}

TEST_F(TextLabel, MeshHasOneQuadPerCharacterPlacedByAlignment) {
    Text* t = Label({100, 50}, "ab\nc");
    const UIMesh& m = t->mesh();
    ASSERT_EQ(m.vertices.size(), 12u);  // the line break has no quad
    // Upper left: the first quad starts at the rectangle's upper-left corner.
    EXPECT_EQ(m.vertices[0], (Vector3{-50, 25, 0}));
    EXPECT_EQ(m.vertices[2], (Vector3{-45, 25 - 11.5f, 0}));
    // "c" on the second line.
    EXPECT_FLOAT_EQ(m.vertices[8].y, 25 - 11.5f);
    t->SetAlignment(TextAnchor::LowerRight);
    const UIMesh& r = t->mesh();
    EXPECT_FLOAT_EQ(r.vertices[9].x, 50);     // "c" ends at the right edge
    EXPECT_FLOAT_EQ(r.vertices[10].y, -25);   // the last line sits on the bottom edge
    t->SetAlignment(TextAnchor::MiddleCenter);
    EXPECT_FLOAT_EQ(t->mesh().vertices[0].x, -5);  // "ab" is 10 wide
}

TEST_F(TextLabel, FontsAreAssetsFoundByName) {
    auto font = std::make_shared<Font>("Hindi", 0.8f);
    UIAssets::Add(font);
    nlohmann::json doc = {{"name", "Label"},
                          {"components",
                           {{{"type", "Text"},
                             {"text", "abc"},
                             {"font", "Hindi"},
                             {"fontSize", 20},
                             {"bestFit", true},
                             {"maxSize", 30},
                             {"alignment", 4}}}}};
    Node* n = Instantiate(doc, canvasNode);
    auto* t = n->GetComponent<Text>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->font(), font);
    EXPECT_TRUE(t->resizeTextForBestFit());
    EXPECT_EQ(t->resizeTextMaxSize(), 30);
    EXPECT_EQ(t->alignment(), TextAnchor::MiddleCenter);
    EXPECT_FLOAT_EQ(t->preferredWidth(), 3 * 0.8f * 20);
    EXPECT_EQ(UIAssets::Find<Font>("Font", "Arial"), Font::Default());
    EXPECT_EQ(UIAssets::Find<Font>("Font", "Missing"), nullptr);
    // A resolver answers names that were not added.
    UIAssets::SetResolver([](const std::string& name, const std::string& type) -> std::shared_ptr<Asset> {
        if (type == "Font" && name == "Late") return std::make_shared<Font>("Late");
        return nullptr;
    });
    EXPECT_NE(UIAssets::Find<Font>("Font", "Late"), nullptr);
}

TEST_F(TextLabel, FontsComeFromMetricDescriptions) {
    auto font = Font::FromDescription("Deva", {{"advance", 0.6}, {"lineHeight", 1.5}, {"advances", {{"i", 0.25}, {"\xe0\xa4\x95", 0.8}}}});
    EXPECT_EQ(font->GetName(), "Deva");
    EXPECT_FLOAT_EQ(font->Advance(U'a'), 0.6f);
    EXPECT_FLOAT_EQ(font->Advance(U'i'), 0.25f);
    EXPECT_FLOAT_EQ(font->Advance(U'\u0915'), 0.8f);
    EXPECT_FLOAT_EQ(font->lineHeight(), 1.5f);
    for (auto bad : {nlohmann::json::array(), nlohmann::json{{"advance", "wide"}}, nlohmann::json{{"advances", {{"ab", 1}}}},
                     nlohmann::json{{"lineHeight", -1}}})
        EXPECT_THROW(Font::FromDescription("Bad", bad), HostError) << bad.dump();
}
