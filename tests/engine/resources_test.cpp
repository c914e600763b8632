/*
 * Checks how templates become node trees, how built-in files and preferences are read from disk,
 * and which relative paths, URLs and format strings are accepted. Tests that touch the disk take a
 * fresh directory from TempDir and store it in a static Application path before calling the loader
 * or the store. Because such settings, the component registry and the preference store are static,
 * each test first sets up the part it relies on.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Application.h"
#include "engine/BuiltInResources.h"
#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/Files.h"
#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/PreferenceStore.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Transform.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Test component that carries a text and a link to another node, and records whether its fields
// were filled before Awake ran.
struct Label : Component {
    const char* TypeName() const override { return "TestLabel"; }
    std::string text;
    Ref<Node> target;
    bool textAtAwake = false;
    void Awake() override { textAtAwake = !text.empty(); }
    void Deserialize(const nlohmann::json& f, const TemplateContext& ctx) override {
        text = f.value("text", "");
        // The path is looked up while the template is being built, so the named node has to exist
        // by the time components read their fields.
        if (f.contains("target")) target = Ref<Node>(ctx.FindNode(f["target"].get<std::string>()));
    }
    void Serialize(nlohmann::json& f, const Node* root) const override {
        f["text"] = text;
        // Stores the target relative to root by cutting root's path and one separator: with root
        // "Panel", "Panel/Body/Icon" is cut at 6 and gives "Body/Icon". The target must lie below
        // root; for root itself the offset passes the end and substr throws.
        if (auto* t = target.get()) f["target"] = t->Path().substr(root->Path().size() + 1);
    }
};

// The process id keeps parallel runs apart, and remove_all clears what an earlier process with the
// same id left. The result has no trailing slash, so callers add one.
std::string TempDir(const char* name) {
    auto p = fs::temp_directory_path() / (std::string("lobby_engine_") + name + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}
} // namespace

// Label has to be registered before Instantiate, or it would be skipped just like NoSuchThing. The
// target names a grandchild, so resolving it shows that the whole tree is in place when components
// are configured.
TEST(Templates, InstantiateConfiguresBeforeAwakeResolvesPathsAndClones) {
    Runtime::Reset();
    ComponentRegistry::Register<Label>("TestLabel");
    auto doc = nlohmann::json::parse(R"({
      "name": "Panel", "components": [{"type": "Transform", "position": [1, 2, 3]},
                                       {"type": "TestLabel", "text": "hi", "target": "Body/Icon"}],
      "children": [{"name": "Body", "children": [{"name": "Icon", "active": false}]},
                   {"name": "Ghost", "components": [{"type": "NoSuchThing"}]}]})");
    Node* root = Instantiate(doc);
    ASSERT_NE(root, nullptr);
    auto* label = root->GetComponent<Label>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->textAtAwake);
    EXPECT_EQ(label->target.get(), root->FindChild("Body/Icon"));
    EXPECT_FALSE(root->FindChild("Body/Icon")->activeSelf());
    EXPECT_EQ(root->transform().localPosition(), (Vector3{1, 2, 3}));
    EXPECT_NE(root->FindChild("Ghost"), nullptr);  // unknown component skipped, node kept

    Node* copy = Clone(*root);
    auto* copied = copy->GetComponent<Label>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text, "hi");
    EXPECT_EQ(copied->target.get(), copy->FindChild("Body/Icon"));  // points into the copy
    EXPECT_THROW(Instantiate(nlohmann::json::array()), HostError);
}

TEST(BuiltIn, LoadsByPathWithoutExtensionAndRefusesEscapes) {
    auto dir = TempDir("builtin");
    Files::CreateDirectories(dir + "/CommonPrefab");
    Files::WriteText(dir + "/AppID.txt", "7");
    Files::WriteText(dir + "/CommonPrefab/UICanvas.json", R"({"name":"UICanvas"})");
    // This file really exists one level above the root, so the refusal of "../secret" below cannot
    // be explained by a missing file.
    Files::WriteText(dir + "/../secret.txt", "x");
    Application::builtInPath = dir;
    EXPECT_EQ(BuiltInResources::LoadText("AppID").value_or(""), "7");
    auto t = BuiltInResources::LoadTemplate("CommonPrefab/UICanvas");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->doc()["name"], "UICanvas");
    EXPECT_EQ(BuiltInResources::LoadTemplate("CommonPrefab/UICanvas"), t);
    EXPECT_FALSE(BuiltInResources::LoadText("Missing"));
    EXPECT_FALSE(BuiltInResources::LoadText("../secret"));
    EXPECT_FALSE(BuiltInResources::LoadText("/etc/passwd"));
}

TEST(Preferences, TypedValuesPersistAtomically) {
    auto dir = TempDir("prefs");
    Application::persistentDataPath = dir;
    // Drops values that earlier tests left in memory, after the path already points at the new
    // directory.
    PreferenceStore::Unload();
    PreferenceStore::SetString("s", "text");
    PreferenceStore::SetFloat("f", 1.5f);
    PreferenceStore::SetInt("i", -7);
    PreferenceStore::Save();
    // Forces the reads below to come from the saved file instead of memory.
    PreferenceStore::Unload();
    EXPECT_EQ(PreferenceStore::GetString("s"), "text");
    EXPECT_FLOAT_EQ(PreferenceStore::GetFloat("f"), 1.5f);
    EXPECT_EQ(PreferenceStore::GetInt("i"), -7);
    EXPECT_EQ(PreferenceStore::GetInt("s", 42), 42);  // wrong type reads as the default
    EXPECT_EQ(PreferenceStore::GetInt("absent", 3), 3);
    PreferenceStore::DeleteAll();
    EXPECT_FALSE(PreferenceStore::HasKey("s"));
    // A damaged file starts an empty store and is kept aside.
    Files::WriteText(PreferenceStore::FilePath(), "{not json");
    PreferenceStore::Unload();
    EXPECT_FALSE(PreferenceStore::HasKey("s"));
    EXPECT_TRUE(Files::Exists(PreferenceStore::FilePath() + ".damaged"));
    // The search covers the full path, so the directory's own name must not contain ".tmp" either.
    for (auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos);
}

TEST(Files, PlainRelativePaths) {
    // The cases fit one rule: split at slashes, no segment may be empty, "." or "..". "/abs" has
    // an empty first segment and "a/" an empty last one. Backslashes are refused as well.
    struct Case { const char* path; bool ok; };
    for (Case c : {Case{"a/b.txt", true}, Case{"a", true}, Case{"", false}, Case{"/abs", false}, Case{"a/../b", false},
                   Case{"..", false}, Case{"a//b", false}, Case{"a\\b", false}, Case{"./a", false}, Case{"a/", false}}) {
        EXPECT_EQ(Files::IsPlainRelativePath(c.path), c.ok) << c.path;
    }
}

TEST(ApplicationSettings, OpenUrlOnlyHttp) {
    Application::ResetSettings();
    Application::urlOpener = "";  // record only
    EXPECT_TRUE(Application::OpenURL("https://example.org/x"));
    EXPECT_FALSE(Application::OpenURL("file:///etc/passwd"));
    EXPECT_FALSE(Application::OpenURL("javascript:alert(1)"));
    // Refused URLs must leave no entry in the list.
    EXPECT_EQ(Application::openedUrls, (std::vector<std::string>{"https://example.org/x"}));
    Application::ResetSettings();
}

#include "engine/TextFormat.h"

TEST(TextFormat, CompositeAndFixedDecimals) {
    // Surplus arguments are ignored.
    EXPECT_EQ(engine::FormatComposite("正在下载补丁:{0}/{1}M", {"3.25", "12.80", "x"}), "正在下载补丁:3.25/12.80M");
    // Arguments are picked by index, doubled braces become single literal ones, and an index
    // without an argument stays in the text as written.
    EXPECT_EQ(engine::FormatComposite("({2}) {{0}} {3}", {"a", "b", "c"}), "(c) {0} {3}");
    struct Case { double v; int d; const char* out; };
    // Exact halves round away from zero (0.125, -1.25). Otherwise the stored binary value decides:
    // 2.675 is held slightly below the half and gives 2.67, while 0.005 is held slightly above and
    // gives 0.01. 99.95 carries into a new digit.
    for (Case c : {Case{0.125, 2, "0.13"}, Case{0.005, 2, "0.01"}, Case{2.675, 2, "2.67"}, Case{12.0, 2, "12.00"},
                   Case{99.95, 1, "100.0"}, Case{0.0, 1, "0.0"}, Case{-1.25, 1, "-1.3"}, Case{0.01f, 2, "0.01"}}) {
        EXPECT_EQ(engine::FormatFixed(c.v, c.d), c.out) << c.v;
    }
}
