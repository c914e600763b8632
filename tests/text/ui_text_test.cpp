// Localised texts and pictures: UIText, UISpriteLanguage, FontHelp and SpriteHelp, in a fully
// set-up Lua host (the language table and common settings are configuration scripts).
#include "../lua/LuaHostFixture.h"

#include <memory>

#include "bundles/AssetBundleLoad.h"
#include "engine/Asset.h"
#include "engine/Node.h"
#include "engine/Template.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RegisterComponents.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UIAssets.h"
#include "text/FontHelp.h"
#include "text/LanguageConvertToolsUtf8.h"
#include "text/TextComponents.h"
#include "text/UISpriteLanguage.h"
#include "text/UIText.h"

using engine::Node;
using engine::Sprite;
using engine::ui::Font;
using Zentrik::Game::FontHelp;
using Zentrik::Game::SpriteHelp;

namespace {

// The sprite has no texture and an arbitrary 4 by 4 area, because the tests tell sprites apart by
// pointer or name and draw nothing.
std::shared_ptr<Sprite> MakeSprite(const std::string& name) {
    return std::make_shared<Sprite>(name, nullptr, engine::Rect{0, 0, 4, 4});
}

} // namespace

// ---- FontHelp / SpriteHelp and the event, without scripts -------------------------------------

TEST(FontHelpTest, LooksUpByPositionAndByName) {
    // These tests run without the fixture, so they clear the runtime themselves on entry and again
    // on exit, to leave no nodes to the next test.
    engine::Runtime::Reset();
    Node* n = Node::Create("Fonts");
    auto* help = n->AddComponent<FontHelp>();
    auto a = std::make_shared<Font>("A"), b = std::make_shared<Font>("B"), a2 = std::make_shared<Font>("A");
    // The gap at position 1 checks that a missing font keeps its place, and that building the name
    // map copes with a null entry. The two fonts named A are separate objects, so comparing
    // pointers shows which one was found.
    help->AllFont = {a, nullptr, b, a2};
    EXPECT_EQ(help->GetFontById(0), a);
    EXPECT_EQ(help->GetFontById(1), nullptr);
    EXPECT_EQ(help->GetFontById(3), a2);
    EXPECT_EQ(help->GetFontById(-1), nullptr);
    EXPECT_EQ(help->GetFontById(4), nullptr);
    EXPECT_EQ(help->GetFontByName("A"), a2);  // a later font of the same name wins
    EXPECT_EQ(help->GetFontByName("B"), b);
    EXPECT_EQ(help->GetFontByName("C"), nullptr);
    // The map is built once: fonts added afterwards are found by position only.
    help->AllFont.push_back(std::make_shared<Font>("C"));
    EXPECT_EQ(help->GetFontByName("C"), nullptr);
    EXPECT_NE(help->GetFontById(4), nullptr);
    engine::Runtime::Reset();
}

TEST(FontHelpTest, TemplatesNameTheirFontsAndSprites) {
    engine::Runtime::Reset();
    // The template below gives its components by type name and its fonts and sprites by asset
    // name, so both registrations have to come before Instantiate.
    RegisterTextComponents();
    engine::ui::UIAssets::Clear();
    auto en = std::make_shared<Font>("EnFont");
    auto star = MakeSprite("star");
    engine::ui::UIAssets::Add(en);
    engine::ui::UIAssets::Add(star);
    Node* n = engine::Instantiate(nlohmann::json::parse(R"({"name": "Set", "components": [
        {"type": "FontHelp", "AllFont": ["EnFont", "NoSuchFont"]},
        {"type": "SpriteHelp", "AllSprite": ["star"]}]})"));
    auto* fonts = n->GetComponent<FontHelp>();
    auto* sprites = n->GetComponent<SpriteHelp>();
    ASSERT_TRUE(fonts && sprites);
    // The unknown font name still takes a slot, left null, so the positions of the other fonts do
    // not depend on which names were found.
    ASSERT_EQ(fonts->AllFont.size(), 2u);
    EXPECT_EQ(fonts->GetFontByName("EnFont"), en);
    EXPECT_EQ(fonts->GetFontById(1), nullptr);
    EXPECT_EQ(sprites->GetSpriteByName("star"), star);
    EXPECT_EQ(sprites->GetSpriteById(0), star);
    EXPECT_EQ(sprites->GetSpriteById(1), nullptr);
    // A copy of the live node shares the very assets.
    Node* copy = engine::Clone(*n);
    // Compares pointers, not names: a copy with equal but separate fonts would not pass.
    EXPECT_EQ(copy->GetComponent<FontHelp>()->GetFontById(0), en);
    EXPECT_EQ(copy->GetComponent<SpriteHelp>()->GetSpriteById(0), star);
    engine::ui::UIAssets::Clear();
    engine::Runtime::Reset();
}

TEST(LanguageEventTest, CallsInOrderAndSkipsThoseRemovedMeanwhile) {
    LanguageEvent ev;
    std::vector<int> calls;
    // Held in named variables because Remove has to be given the same handler that was added, and
    // the first handler refers to both before they are in the event.
    LanguageEvent::Handler second = [&] { calls.push_back(2); };
    LanguageEvent::Handler late = [&] { calls.push_back(9); };
    // Changes the event while it is being raised. The first raise calls 1, skips the removed 2 and
    // calls 3; the new handler waits. The second raise calls 1, 3 and 9. This handler then adds
    // the late one again, but that addition also waits, so 9 appears once.
    ev.Add([&] {
        calls.push_back(1);
        ev.Remove(second);
        ev.Add(late);
    });
    ev.Add(second);
    ev.Add([&] { calls.push_back(3); });
    ev.Raise();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    calls.clear();
    ev.Raise();
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 9}));  // `late`, added during the first raise, now runs
}

// ---- UIText with the configuration -------------------------------------------------------------

class LocalisedText : public LuaHost {
protected:
    // The Lua host comes first because the settings are scripts it must be able to load. The
    // language, the conversion switch, the font set and the event are static members of UIText, so
    // they are reset here; the tests count on starting in English with conversion on.
    void SetUp() override {
        LuaHost::SetUp();
        UIText::ResetShared();
        engine::ui::UIAssets::Clear();
        Bundle::AssetBundleLoad::ResetForTests();
        engine::ui::RegisterComponents();
        RegisterTextComponents();
        // The map keeps the same pointers that are registered as assets, so a test can check
        // exactly which font a text ended up with.
        for (const char* name : {"EnFont", "HinFont", "TelFont", "BenFont"}) {
            fonts[name] = std::make_shared<Font>(name);
            engine::ui::UIAssets::Add(fonts[name]);
        }
        // GujFont names a font that is neither registered nor in the set, and there is no entry at
        // all for Arabic. These are two different cases: the first leaves a text without a font,
        // the second falls back to the English one.
        Config("CommonConfig", R"(return { [1] = { ID = 1, FontPath = 'CommonPrefab/FontSet', EnglishFont = 'EnFont',
            HinFont = 'HinFont', TelFont = 'TelFont', BenFont = 'BenFont', GujFont = 'NoSuchFont' } })");
        // The gaps matter: only_en has no text but the English one, and hi_word has a Hindi text
        // short enough to show the reordering.
        Config("LanguageEnglishConfig", R"(return {
            [1] = { ID = 1, Key = 'hello', English = 'Hello {0}', Hin = 'नमस्ते {0}', Tel = 'హలో {0}', Ara = 'مرحبا {0}' },
            [2] = { ID = 2, Key = 'only_en', English = 'Only' },
            [3] = { ID = 3, Key = 'hi_word', English = 'Hi', Hin = 'कि' },
        })");
        // Takes the place of real bundle loading, counting the loads and noting the path. The
        // lambda captures the fixture, so the delegate must not outlive the test; TearDown resets
        // the loader for that reason.
        Bundle::AssetBundleLoad::Instance().SetEditorModelLoadResourcesDelegate([this](const std::string& path) {
            ++fontSetLoads;
            lastPath = path;
            // The order of AllFont is the order of GetFontById, and the script test expects
            // position 0 to be the English font.
            return std::make_shared<engine::NodeTemplate>("FontSet", nlohmann::json::parse(R"({"name": "FontSet",
                "components": [{"type": "FontHelp", "AllFont": ["EnFont", "HinFont", "TelFont", "BenFont"]}]})"));
        });
    }
    // Lets go of the shared font set, the loader and the assets while the host is still up, and
    // closes the host last.
    void TearDown() override {
        UIText::ResetShared();
        Bundle::AssetBundleLoad::ResetForTests();
        engine::ui::UIAssets::Clear();
        LuaHost::TearDown();
    }
    // Can be called again by a test to replace a file from SetUp, as long as that happens before
    // the first text is created, since creation is what reads the settings.
    void Config(const std::string& file, const std::string& text) { Write("Res/LuaFile/GameConfig/" + file, text); }

    // A node with a UIText authored with `authored` as its text.
    UIText* NewText(const std::string& authored, int fontSize = 30, bool active = true) {
        Node* n = Node::Create("Label");
        // Keeps creation from running inside AddComponent. The text and font size have to be in
        // place first, because creation takes the key and the best-fit maximum from them.
        n->SetActive(false);
        engine::ui::EnsureRectTransform(n);
        auto* t = n->AddComponent<UIText>();
        // Calls the base class on purpose: UIText's own SetText would treat the string as a key
        // and look it up, whereas an authored text is just stored.
        t->engine::ui::Text::SetText(authored);
        t->SetFontSize(fontSize);
        // Creation happens here, with the key lookup, the font and the subscription to the
        // language event. With active false the text stays uncreated until the test activates its
        // node.
        if (active) n->SetActive(true);
        return t;
    }

    std::map<std::string, std::shared_ptr<Font>> fonts;
    int fontSetLoads = 0;
    std::string lastPath;
};

TEST_F(LocalisedText, CreationTakesTheAuthoredTextAsKeyAndLoadsTheFontSetOnce) {
    UIText* t = NewText("hello", 36);
    EXPECT_EQ(t->defaultKey, "hello");
    EXPECT_EQ(t->text(), "Hello {0}");  // no parameters: the placeholder stays
    EXPECT_EQ(t->font(), fonts["EnFont"]);
    EXPECT_TRUE(t->resizeTextForBestFit());
    // The authored size becomes the upper limit for best fit, so a longer translation can shrink
    // but does not grow past 36.
    EXPECT_EQ(t->resizeTextMaxSize(), 36);
    ASSERT_TRUE(UIText::mFontHelp);
    ASSERT_TRUE(UIText::mCommonConfig);
    EXPECT_EQ(UIText::mCommonConfig->FontPath(), "CommonPrefab/FontSet");
    EXPECT_EQ(fontSetLoads, 1);
    // A substring check, since the path that reaches the delegate need not equal the configured
    // one.
    EXPECT_NE(lastPath.find("FontSet"), std::string::npos) << lastPath;
    NewText("only_en");
    EXPECT_EQ(fontSetLoads, 1);  // later texts share the set
    // The set survives scene changes.
    EXPECT_TRUE(UIText::mFontHelp->node()->IsKeptAcrossScenes());
}

TEST_F(LocalisedText, EachLanguageLooksUpItsFieldFontAndConversion) {
    UIText* t = NewText("hello");
    struct Case {
        const char* language;
        const char* raw;  // the table text with the parameter filled in
        const char* font;
    };
    // Arabic expects EnFont because the common settings have no font entry for it.
    const Case cases[] = {
        {"English", "Hello Bob", "EnFont"},
        {"Hin", "नमस्ते Bob", "HinFont"},
        {"Tel", "హలో Bob", "TelFont"},
        {"Ara", "مرحبا Bob", "EnFont"},
    };
    // Set once, before the loop: each language change must then refresh from the remembered key
    // and parameter.
    t->SetText("hello", std::vector<std::string>{"Bob"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        UIText::SetLanguageKey(c.language);
        // The parameter is already in the raw string that gets converted, which fixes the order:
        // fill in the placeholder first, then convert the whole line, Bob included.
        EXPECT_EQ(t->text(), LanguageConvertToolsUtf8::ConvertText(c.language, c.raw));
        EXPECT_EQ(t->font(), fonts[c.font]);
    }
    // Telugu is shown as it stands; Arabic is joined (its display form differs from the table's).
    UIText::SetLanguageKey("Tel");
    EXPECT_EQ(t->text(), "హలో Bob");
    UIText::SetLanguageKey("Ara");
    EXPECT_NE(t->text(), "مرحبا Bob");
    // Hindi text really goes through the conversion (the i-sign moves before its consonant).
    UIText::SetLanguageKey("Hin");
    t->SetText("hi_word", std::nullopt);
    EXPECT_NE(t->text(), "कि");
    EXPECT_EQ(t->text(), LanguageConvertToolsUtf8::ConvertText("Hin", "कि"));
}

TEST_F(LocalisedText, KeysOutsideTheTableAndMissingFieldsAndFonts) {
    // Set before the text exists, so creation itself has to pick up Hindi, with no event involved.
    UIText::SetLanguageKey("Hin");
    UIText* t = NewText("Level {0}");
    // A key the table lacks serves as its own text and still takes parameters: Level {0} with 7
    // becomes Level 7, which is then converted.
    t->SetText("Level {0}", std::vector<std::string>{"7"});
    EXPECT_EQ(t->text(), LanguageConvertToolsUtf8::ConvertText("Hin", "Level 7"));
    // An entry without a text for the language shows an empty text.
    t->SetText("only_en", std::nullopt);
    EXPECT_EQ(t->text(), "");
    // GetText keeps the two cases apart: no value for a known key without a text in this language,
    // and the key itself for an unknown one.
    EXPECT_EQ(t->GetText("only_en"), std::nullopt);
    EXPECT_EQ(t->GetText("not a key"), "not a key");
    // A font name the set lacks leaves the text without a font; a language outside the table's
    // font list uses the English font.
    UIText::SetLanguageKey("Guj");
    EXPECT_EQ(t->font(), nullptr);
    UIText::SetLanguageKey("Fra");
    EXPECT_EQ(t->font(), fonts["EnFont"]);
    EXPECT_EQ(t->text(), "");  // only_en has no "Fra" text
}

TEST_F(LocalisedText, WithoutConversionRawTextsButTheFontFollowsTheLanguage) {
    UIText* t = NewText("hi_word");
    // The switch turns off the conversion alone. The Hindi text and font are still looked up, but
    // the string stays in its stored order.
    UIText::ActiveLanguageSwith = false;
    UIText::SetLanguageKey("Hin");
    EXPECT_EQ(t->text(), "कि");
    EXPECT_EQ(t->font(), fonts["HinFont"]);
}

TEST_F(LocalisedText, TheTextPropertyMakesAKeyAndClearsParameters) {
    UIText* t = NewText("hello");
    t->SetText("hello", std::vector<std::string>{"Ann"});
    EXPECT_EQ(t->text(), "Hello Ann");
    // The overload with a single string is the text property. It drops the stored Ann, so the
    // placeholder shows again.
    t->SetText(std::string("hello"));
    EXPECT_FALSE(t->param.has_value());
    EXPECT_EQ(t->text(), "Hello {0}");
    EXPECT_EQ(t->defaultKey, "hello");
}

TEST_F(LocalisedText, AnUnchangedResultIsNotSetAgain) {
    UIText* t = NewText("only_en");
    t->mesh();  // builds the mesh and clears the dirty flag
    ASSERT_FALSE(t->IsVerticesDirty());
    t->SetText();
    // Choosing the current language again still raises the event, but the result is Only once
    // more, so the mesh must not be marked for rebuilding. The change to hello afterwards shows
    // that the flag does react.
    UIText::SetLanguageKey("English");
    EXPECT_FALSE(t->IsVerticesDirty());
    t->SetText("hello", std::nullopt);
    EXPECT_TRUE(t->IsVerticesDirty());
}

TEST_F(LocalisedText, LanguageChangesReachLiveTextsOnlyThroughSetLanguageKey) {
    UIText* a = NewText("hi_word");
    UIText* b = NewText("hello", 30, false);  // not yet active: not created, not subscribed
    EXPECT_EQ(UIText::SwithLanguageEvent.Count(), 1u);
    // Writing the language directly changes texts on their next refresh only.
    UIText::LanguageType = "Hin";
    EXPECT_EQ(a->text(), "Hi");
    a->SetText();
    EXPECT_EQ(a->text(), LanguageConvertToolsUtf8::ConvertText("Hin", "कि"));
    // Activation creates and subscribes the second text; it reads the language assigned above and
    // so starts out in Hindi.
    b->node()->SetActive(true);
    EXPECT_EQ(UIText::SwithLanguageEvent.Count(), 2u);
    EXPECT_EQ(b->text(), LanguageConvertToolsUtf8::ConvertText("Hin", "नमस्ते {0}"));
    UIText::SetLanguageKey("English");
    EXPECT_EQ(a->text(), "Hi");
    EXPECT_EQ(b->text(), "Hello {0}");
    // A destroyed text leaves the event.
    engine::Destroy(a->node());
    Frame();
    EXPECT_EQ(UIText::SwithLanguageEvent.Count(), 1u);
    // Raises the event once more after the destruction: a handler left behind would be called on a
    // component that is gone.
    UIText::SetLanguageKey("Hin");
    EXPECT_EQ(b->text(), LanguageConvertToolsUtf8::ConvertText("Hin", "नमस्ते {0}"));
}

// Loading the font set is tied to creating a text, so a language can be chosen early at no loading
// cost.
TEST_F(LocalisedText, SetLanguageKeyWithoutLiveComponentsOnlyChangesTheLanguage) {
    UIText::SetLanguageKey("Ben");
    EXPECT_EQ(UIText::LanguageType, "Ben");
    EXPECT_TRUE(UIText::SwithLanguageEvent.Empty());
    EXPECT_EQ(fontSetLoads, 0);
}

TEST_F(LocalisedText, AtAuthoringTimeNothingIsLookedUp) {
    // Covers just the creation, which is where the flag matters, and is put back at once because
    // it is global. The best-fit settings are still applied in this mode, while the key lookup,
    // the subscription and the font set are left out.
    engine::Application::isPlaying = false;
    UIText* t = NewText("hello", 22);
    engine::Application::isPlaying = true;
    EXPECT_EQ(t->text(), "hello");
    EXPECT_TRUE(t->resizeTextForBestFit());
    EXPECT_EQ(t->resizeTextMaxSize(), 22);
    EXPECT_TRUE(UIText::SwithLanguageEvent.Empty());
    EXPECT_EQ(fontSetLoads, 0);
}

TEST_F(LocalisedText, WithoutCommonSettingsTextsWorkWithoutAFontSet) {
    // Replaces the file before any text has been created. Without a row there is no font path, so
    // nothing is loaded, yet the language table still works because it does not depend on these
    // settings.
    Config("CommonConfig", "return {}");
    UIText* t = NewText("hello");
    EXPECT_EQ(t->text(), "Hello {0}");
    EXPECT_FALSE(UIText::mFontHelp);
    EXPECT_FALSE(UIText::mCommonConfig);
    EXPECT_EQ(fontSetLoads, 0);
}

TEST_F(LocalisedText, TemplatesCarryTheKey) {
    // The stored key wins over the authored text, which would become the key only if none were
    // given. The template lists no RectTransform, yet the node must end up with one.
    Node* n = engine::Instantiate(nlohmann::json::parse(R"({"name": "Label", "components": [
        {"type": "UIText", "text": "authored", "defaultKey": "hello", "fontSize": 28}]})"));
    auto* t = n->GetComponent<UIText>();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->defaultKey, "hello");
    EXPECT_EQ(t->text(), "Hello {0}");
    EXPECT_TRUE(n->GetComponent<engine::ui::RectTransform>());
}

// ---- UISpriteLanguage --------------------------------------------------------------------------

TEST_F(LocalisedText, SpritesFollowTheLanguageAndKeepThePictureOtherwise) {
    auto en = MakeSprite("en"), hin = MakeSprite("hin"), original = MakeSprite("original");
    engine::ui::UIAssets::Add(en);
    engine::ui::UIAssets::Add(hin);
    Node* n = engine::Instantiate(nlohmann::json::parse(R"({"name": "Banner", "components": [
        {"type": "Image"}, {"type": "UISpriteLanguage", "English": "en", "Hin": "hin"}]})"));
    auto* image = n->GetComponent<engine::ui::Image>();
    auto* lang = n->GetComponent<UISpriteLanguage>();
    ASSERT_TRUE(image && lang);
    // The component has already applied the English picture on creation, without waiting for a
    // language change.
    EXPECT_EQ(image->sprite(), en);
    UIText::SetLanguageKey("Hin");
    EXPECT_EQ(image->sprite(), hin);
    // A picture set by hand makes keeping it visible: had one of the next languages cleared the
    // image or gone back to an earlier sprite, the pointer would differ.
    image->SetSprite(original);
    for (const char* keeps : {"Ara", "Ben", ""}) {  // Ara has no field; Ben's is empty
        UIText::SetLanguageKey(keeps);
        EXPECT_EQ(image->sprite(), original) << keeps;
    }
    engine::Destroy(n);
    Frame();
    // Pictures subscribe to the same event as texts, and have to leave it when destroyed too.
    EXPECT_TRUE(UIText::SwithLanguageEvent.Empty());
}

// ---- scripts -------------------------------------------------------------------------------------

TEST_F(LocalisedText, ScriptsDriveTextsAndTheLanguage) {
    UIText* t = NewText("hello");
    Env().Set("label", t);
    // A number is accepted as a parameter and shown as 42. In Telugu the label is empty because
    // only_en has no such text. LanguageType is then already English when
    // SetLanguageKey('English') runs, and the label still changes to Only, so the event is raised
    // even for an equal value; the count stays 1 because the handler was removed.
    Run(R"(
        assert(UIText.LanguageType == 'English')
        assert(UIText.ActiveLanguageSwith == true)
        label:SetText('hello', {'Bob'})
        assert(label.text == 'Hello Bob', label.text)
        label:SetText('hello', 42)
        assert(label.text == 'Hello 42', label.text)
        label:SetText('hello')
        assert(label.param == nil and label.text == 'Hello {0}')
        label.text = 'only_en'
        assert(label.defaultKey == 'only_en' and label.text == 'Only')
        changes = 0
        function OnLanguage() changes = changes + 1 end
        UIText.SwithLanguageEvent('+', OnLanguage)
        UIText.SetLanguageKey('Tel')
        assert(UIText.LanguageType == 'Tel' and changes == 1 and label.text == '')
        UIText.SwithLanguageEvent('-', OnLanguage)
        UIText.LanguageType = 'English'
        UIText.SetLanguageKey('English')
        assert(changes == 1 and label.text == 'Only')
        UIText.ActiveLanguageSwith = false
        assert(UIText.mFontHelp:GetFontByName('TelFont').name == 'TelFont')
        assert(UIText.mFontHelp:GetFontById(99) == nil)
        assert(label.font == UIText.mFontHelp:GetFontById(0))
        assert(label:GetText('nope') == 'nope')
        assert(not pcall(UIText.SwithLanguageEvent, '*', OnLanguage))
        assert(not pcall(label.SetText, label, 'hello', {}, {}))  -- a table is no parameter
        -- A text a script adds to a node of its own.
        local made = SceneNode.New('Made'):AddComponent('UIText')
        made:SetText('hello', 'Zed', 'unused')
        assert(made.text == 'Hello Zed', made.text)
    )");
    // The script's assignment has to reach the static C++ member, not just a field on the Lua
    // side.
    EXPECT_FALSE(UIText::ActiveLanguageSwith);
}

TEST_F(LocalisedText, ScriptsSetLanguageSprites) {
    auto hin = MakeSprite("hin");
    engine::ui::UIAssets::Add(hin);
    Node* n = engine::Instantiate(nlohmann::json::parse(R"({"name": "Banner", "components": [
        {"type": "Image"}, {"type": "UISpriteLanguage"}]})"));
    Env().Set("banner", n->GetComponent<UISpriteLanguage>());
    Env().Set("img", n->GetComponent<engine::ui::Image>());
    // Assigning nil from the script must be accepted and leave the field empty, so choosing Hindi
    // keeps the image as it was, without a sprite.
    Run(R"(
        assert(banner.Hin == nil)
        banner.Hin = img.sprite  -- nil: stays empty
        UIText.SetLanguageKey('Hin')
        assert(img.sprite == nil)
    )");
    // Writing the field refreshes nothing by itself. The language is still Hindi from the script
    // above, so the explicit SetImage call is what brings the sprite to the image.
    n->GetComponent<UISpriteLanguage>()->Hin = hin;
    Run(R"(
        assert(banner.Hin.name == 'hin')
        banner:SetImage()
        assert(img.sprite.name == 'hin')
    )");
}
