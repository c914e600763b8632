/*
 * Exercises the bundle loader on small bundles written to a temporary data folder, from the naming
 * rules up to preloading and release by age. The fixture writes the bundles and a manifest that
 * lists their dependencies; a test then reloads the loader, which reads the manifest, and requests
 * assets by path or by bundle name. Loader, settings, cipher keys and runtime are process-wide
 * state, so each test resets them before and after. Nothing can be loaded before ReLoadAssetBundle
 * has run on the written files.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AssetUpdate/BundleCommon.h"
#include "AssetUpdate/BundleXmlNameEditor.h"
#include "bundles/AssetBundleLoad.h"
#include "crypto/AES_CBCEncodeForLua.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

using namespace Bundle;
using engine::Application;
namespace Files = engine::Files;
namespace fs = std::filesystem;

namespace {
// A 1x1 PNG.
const engine::Bytes kOnePixelPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
    0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

class Loader : public ::testing::Test {
protected:
    // Clears the shared state first and sets paths and keys afterwards, because the resets would
    // undo them.
    void SetUp() override {
        engine::Runtime::Reset();
        Application::ResetSettings();
        BundleCommon::ResetForTests();
        AssetBundleLoad::ResetForTests();
        root = fs::temp_directory_path() / ("bundle_loader_" + std::to_string(::getpid()));
        // A run that was broken off may have left a folder under the same process id.
        fs::remove_all(root);
        Files::CreateDirectories((root / "BuiltIn/GameResData").string());
        Files::WriteText((root / "BuiltIn/AppID.txt").string(), "1");
        Files::WriteText((root / "BuiltIn/GameResData/GameResDataBase_AppID1.json").string(), R"({"AppGameID": 1027})");
        Application::builtInPath = (root / "BuiltIn").string();
        Application::persistentDataPath = (root / "data").string();
        Files::CreateDirectories(Application::persistentDataPath);
        // Used on both sides: WriteContent enciphers the Lua text with it and LoadLuaFile
        // deciphers the text, so the key must be set before either.
        AES_CBCEncodeForLua::SetKey("TestKey_0123abcd", "TestIV_9876zyxwv");
    }
    // Drops the loader before the runtime and the settings, and deletes the files last. Later
    // tests in the same process then start without keys, paths or open bundles from this one.
    void TearDown() override {
        AssetBundleLoad::ResetForTests();
        engine::Runtime::Reset();
        BundleCommon::ResetForTests();
        Application::ResetSettings();
        AES_CBCEncodeForLua::ClearSettings();
        fs::remove_all(root);
    }
    // Writes bundles (name -> assets) and the manifest into the data folder, scrambled if asked.
    void WriteContent(bool scrambled) {
        struct B { std::string name; std::vector<std::string> deps; };
        // The dependencies form a chain: town needs main, and main needs common. The last entry is
        // listed but gets no file, which gives the tests a bundle that is known and yet absent.
        std::vector<engine::AssetBundleManifest::Entry> manifest = {
            {"assets/common.package", {}},
            {"assets/ui/main.package", {"assets/common.package"}},
            {"assets/ui/main/login.package", {}},
            {"assets/scenes/town.package", {"assets/ui/main.package"}},
            {"assets/lua/module.package", {}},
            {"assets/missing.package", {}},
        };
        // Scrambling happens on the finished bytes of each bundle, the manifest bundle included,
        // so a reader has to undo it before it can parse anything.
        auto write = [&](const engine::AssetBundleWriter& w, const std::string& name) {
            auto bytes = w.Write();
            if (scrambled) BundleCommon::BCutEncrypt(bytes);
            std::string path = Application::persistentDataPath + "/" + name;
            Files::CreateDirectories(Files::Parent(path));
            Files::WriteBytes(path, bytes);
        };
        engine::AssetBundleWriter common("assets/common.package");
        common.AddJson("shared", "gameobject", {{"name", "Shared"}});
        write(common, "assets/common.package");
        engine::AssetBundleWriter main("assets/ui/main.package");
        main.AddJson("login", "gameobject", {{"name", "Login"}});
        main.AddJson("other", "gameobject", {{"name", "Other"}});
        write(main, "assets/ui/main.package");
        engine::AssetBundleWriter tex("assets/ui/main/login.package");
        // Shares the name "login" with an object in the main bundle, but sits in a bundle of its
        // own, so the tests can tell whether the type picks the right one.
        tex.Add("login", "texture", kOnePixelPng);
        write(tex, "assets/ui/main/login.package");
        engine::AssetBundleWriter town("assets/scenes/town.package");
        town.AddJson("town", "scene", {{"name", "Town"}, {"roots", nlohmann::json::array()}});
        write(town, "assets/scenes/town.package");
        engine::AssetBundleWriter lua("assets/lua/module.package");
        lua.AddText("soundmanager", "textasset", AES_CBCEncodeForLua().Encode("return 'sound ✓'"));
        write(lua, "assets/lua/module.package");
        engine::AssetBundleWriter m;
        m.SetManifest(manifest);
        // The file name carries the platform. Tests that run as another platform have to rename
        // it.
        write(m, "Assetbundle_WindowsPlayer");
    }
    fs::path root;
};
} // namespace

TEST_F(Loader, NamingRules) {
    struct Case { const char* path; const char* type; const char* bundle; };
    // A gameobject or asset is found in the bundle of its folder, so UI/Main/Login gives ui/main,
    // while a texture or sound has a bundle named after its full path. Names are lowercased and
    // lose their spaces. A bare name has no folder to use and becomes the bundle itself, and a
    // leading slash stays visible as a double one.
    for (Case c : {Case{"UI/Main/Login", "gameobject", "assets/ui/main.package"},
                   Case{"UI/Main/Login", "texture", "assets/ui/main/login.package"},
                   Case{"Sound/Click", "sound", "assets/sound/click.package"},
                   Case{"UI/Login Panel/Main", "asset", "assets/ui/loginpanel.package"},
                   Case{"/Login", "gameobject", "assets//login.package"},
                   Case{"Login", "gameobject", "assets/login.package"}}) {
        EXPECT_EQ(AssetBundleLoad::GetBundleNameByType(c.path, c.type), c.bundle) << c.path << " " << c.type;
    }
    // The key is the whole path in lower case, without spaces, with underscores for slashes and
    // "assets_" in front.
    EXPECT_EQ(AssetBundleLoad::NameMapKey("UI/Main/Log in"), "assets_ui_main_login");
    auto& load = AssetBundleLoad::Instance();
    // An entry in this table redirects a path to another bundle and another asset name, overriding
    // the naming rule.
    load.BundlePathSwithDic["assets_ui_main_login"] = {"assets_ui_main_login", "Assets/Shared/Big.package", "LoginRenamed"};
    std::string file = "Login";
    // The last argument goes both ways: it enters as the asset name from the path and leaves as
    // the renamed one. The bundle name from the table is lowercased on the way out.
    EXPECT_EQ(load.SwithBundleName("UI/Main/Login", "gameobject", file), "assets/shared/big.package");
    EXPECT_EQ(file, "LoginRenamed");
    // The end of the key is enough for a match here, and a name without an entry comes back
    // unchanged.
    EXPECT_EQ(load.TranslateBundleAssetName("main_login"), (std::vector<std::string>{"LoginRenamed"}));
    EXPECT_EQ(load.TranslateBundleAssetName("nothing"), (std::vector<std::string>{"nothing"}));
}

TEST_F(Loader, LoadsAssetsWithDependenciesPlainAndScrambled) {
    struct Case { engine::RuntimePlatform p; bool scrambled; };
    // One platform reads plain bundles and the other scrambled ones, so both forms go through the
    // same checks.
    for (Case c : {Case{engine::RuntimePlatform::Android, false}, Case{engine::RuntimePlatform::IPhonePlayer, true}}) {
        Application::platform = c.p;
        // Removes the previous round's bundles, whose scrambling and manifest name do not fit this
        // one.
        fs::remove_all(Application::persistentDataPath);
        WriteContent(c.scrambled);
        std::string platform = BundleCommon::CurrentPlantForm() == ContentPlatform::IPhonePlayer ? "IPhonePlayer" : "Android";
        fs::rename(Application::persistentDataPath + "/Assetbundle_WindowsPlayer",
                   Application::persistentDataPath + "/Assetbundle_" + platform);
        auto& load = AssetBundleLoad::Instance();
        load.ReLoadAssetBundle();
        std::string file;
        // This form takes path and type, works out the bundle by the naming rules and returns the
        // asset name in file.
        auto tmpl = std::dynamic_pointer_cast<engine::NodeTemplate>(load.LoadResources("UI/Main/Login", "gameobject", file));
        ASSERT_TRUE(tmpl) << platform;
        EXPECT_EQ(file, "Login");
        EXPECT_EQ(tmpl->doc()["name"], "Login");
        // Comparing the pointers shows that the second request returned the same object and did
        // not load a new one.
        EXPECT_EQ(load.LoadResources("UI/Main/Login", "gameobject", file), tmpl);  // cached
        EXPECT_TRUE(load.mBundleDependsLoad->LoadBundleDic.count("assets/common.package"));  // dependency opened
        // Same path as the template above, but the type leads to the bundle ui/main/login.
        auto tex = std::dynamic_pointer_cast<engine::Texture2D>(load.LoadResources("UI/Main/Login", "texture", file));
        ASSERT_TRUE(tex);
        EXPECT_EQ(tex->width(), 1);
        ASSERT_TRUE(engine::AssetLookup::sprite);
        EXPECT_TRUE(engine::AssetLookup::sprite("login")) << platform;  // templates find it by name
        // The bundle exists and is open, so this covers a missing asset and not a missing bundle.
        EXPECT_EQ(load.LoadResources("UI/Main/Nope", "gameobject", file), nullptr);
        // A scene opens its bundle with the dependencies and gives no asset.
        EXPECT_EQ(load.LoadResources("Scenes/Town/Town", "scene", file), nullptr);
        EXPECT_TRUE(load.mBundleDependsLoad->LoadBundleDic.count("assets/scenes/town.package"));
        EXPECT_NE(engine::AssetBundle::FindInLoadedBundles("town", "scene"), nullptr);
        EXPECT_EQ(AssetBundleLoad::LoadLuaFile("Zentrik/Lua/Module/SoundManager"), "");  // no such bundle
        // Ends this round's loader, so the next platform cannot be served from bundles that are
        // already open. The reference taken above must not be used after this.
        AssetBundleLoad::ResetForTests();
    }
}

TEST_F(Loader, LuaSourcesDecipheredAndMissingOnesNone) {
    WriteContent(false);
    auto& load = AssetBundleLoad::Instance();
    load.ReLoadAssetBundle();
    // The redirect is needed because this module path would not lead to the bundle by the naming
    // rule.
    load.BundlePathSwithDic[AssetBundleLoad::NameMapKey("Zentrik/LuaFile/SoundManager")] = {
        AssetBundleLoad::NameMapKey("Zentrik/LuaFile/SoundManager"), "assets/lua/module.package", "SoundManager"};
    // The check mark takes several bytes in UTF-8, so this also shows that the cipher keeps text
    // outside ASCII intact.
    EXPECT_EQ(AssetBundleLoad::LoadLuaFile("Zentrik/LuaFile/SoundManager"), "return 'sound ✓'");
    EXPECT_EQ(AssetBundleLoad::LoadLuaFile("Zentrik/LuaFile/Absent"), "");
    EXPECT_EQ(AssetBundleLoad::LoadLuaFile("../../etc/passwd"), "");
}

TEST_F(Loader, BrokenContentGivesNoneWithoutCrashing) {
    WriteContent(false);
    auto& load = AssetBundleLoad::Instance();
    // Clears earlier messages, so those found below come from this test.
    engine::Log::ClearHistory();
    load.ReLoadAssetBundle();
    std::string file;
    // This form takes bundle, asset and type in that order, unlike the calls with a path, a type
    // and an output name.
    EXPECT_EQ(load.LoadResources("assets/missing.package", "x", "gameobject"), nullptr);  // listed, file absent
    EXPECT_TRUE(engine::Log::HistoryContains("bundle file missing"));
    EXPECT_EQ(load.LoadResources("assets/notlisted.package", "x", "gameobject"), nullptr);
    EXPECT_EQ(load.LoadResources("assets/a#b.package", "x", "gameobject"), nullptr);

    // A manifest bundle without the manifest object: an empty table, requests give none.
    engine::AssetBundleWriter notManifest("x");
    notManifest.AddText("foo", "textasset", "bar");
    notManifest.WriteToFile(Application::persistentDataPath + "/Assetbundle_WindowsPlayer");
    engine::Log::ClearHistory();
    load.ReLoadAssetBundle();
    EXPECT_TRUE(engine::Log::HistoryContains("AssetBundleManifest"));
    // The login bundle is still on disk and was listed by the first manifest, so a null result
    // shows that the reload discarded the old table.
    EXPECT_EQ(load.LoadResources("UI/Main/Login", "gameobject", file), nullptr);
    // Garbage in place of the manifest bundle.
    Files::WriteText(Application::persistentDataPath + "/Assetbundle_WindowsPlayer", "not a zip");
    load.ReLoadAssetBundle();
    EXPECT_EQ(load.LoadResources("UI/Main/Login", "gameobject", file), nullptr);
    // No manifest at all.
    Files::Delete(Application::persistentDataPath + "/Assetbundle_WindowsPlayer");
    load.ReLoadAssetBundle();
    EXPECT_EQ(load.LoadResources("UI/Main/Login", "gameobject", file), nullptr);
}

TEST_F(Loader, HostileBundleNamesNeverLeaveTheDataFolder) {
    engine::AssetBundleWriter outside("../outside.package");
    outside.AddJson("x", "gameobject", {{"name", "X"}});
    // The bundle is complete and lies where "../" leads from the data folder, so it could be
    // loaded if the path were followed.
    outside.WriteToFile((root / "outside.package").string());
    engine::AssetBundleWriter m;
    // Listing both names rules out the simpler reason for a refusal, that the bundle is unknown.
    m.SetManifest({{"../outside.package", {}}, {"/abs.package", {}}});
    m.WriteToFile(Application::persistentDataPath + "/Assetbundle_WindowsPlayer");
    auto& load = AssetBundleLoad::Instance();
    load.ReLoadAssetBundle();
    // Two entries at three per frame are done well within three frames, so the preloading has met
    // both names before the direct request.
    for (int i = 0; i < 3; ++i) engine::Runtime::Get().Frame(0.02f);  // the preloading walk
    EXPECT_EQ(load.LoadResources("../outside.package", "x", "gameobject"), nullptr);
    EXPECT_TRUE(engine::Log::HistoryContains("not a plain path inside the data folder"));
}

TEST_F(Loader, PreloadsThreePerFrameAndReleasesByAge) {
    WriteContent(false);
    Files::Delete(Application::persistentDataPath + "/assets/missing.package");
    auto& load = AssetBundleLoad::Instance();
    // No frame has run yet, so what the table holds right after this call comes from the first
    // step alone.
    load.ReLoadAssetBundle();  // the preloading task's first step runs now
    auto& table = *load.mBundleDependsLoad;
    // Three requested bundles (with their dependencies) in the first step.
    EXPECT_EQ(table.LoadBundleDic.size(), 3u);
    engine::Runtime::Get().Frame(0.02f);
    // The manifest has six entries, and the second step requests the remaining three.
    EXPECT_EQ(table.LoadBundleDic.size(), 6u);
    engine::Runtime::Get().Frame(0.02f);
    // It takes one more frame after the last requests for the preloading to report that it is
    // done.
    EXPECT_TRUE(table.PreloadDone());

    // Use one bundle, let 6 seconds pass, use it again: only it and its dependency stay.
    auto& rt = engine::Runtime::Get();
    // Three seconds idle is below the limit of five, so the release that follows must keep all
    // six. The next three seconds bring the idle time to six.
    rt.RunSeconds(3.f, 0.5f);
    table.ReleaseAssetBundle(false);
    EXPECT_EQ(table.LoadBundleDic.size(), 6u);  // nothing idle for more than 5 s yet
    rt.RunSeconds(3.f, 0.5f);
    std::string file;
    // Using the template renews the age of its bundle and of the dependency, which is why common
    // stays although nothing asked for it directly.
    load.LoadResources("UI/Main/Login", "gameobject", file);
    table.ReleaseAssetBundle(false);
    std::vector<std::string> left;
    for (auto& [name, d] : table.LoadBundleDic) left.push_back(name);
    // The expected names are in alphabetical order, so the comparison also relies on the order in
    // which the table is walked.
    EXPECT_EQ(left, (std::vector<std::string>{"assets/common.package", "assets/ui/main.package"}));
}
