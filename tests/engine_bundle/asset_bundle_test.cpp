/*
 * Checks asset bundles from writing to unloading: what the writer refuses, how assets are looked
 * up, how manifests resolve dependencies and how damaged archives fail. Most tests fill an
 * AssetBundleWriter, open its output from memory or a file, then load assets by name and type.
 * Archives the writer would not produce are built with libzip directly or made by altering written
 * bytes. The log history, the asset factories and the list of open bundles are shared across the
 * process, so the fixture resets the first two and each test lets its bundles go at its end.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/bundle/AssetBundle.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A literal passed here is measured up to its first NUL, so data with NUL bytes is written as a
// Bytes list instead.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A zip written directly with libzip, for archives our writer would never make.
Bytes ForeignZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t ze;
    zip_error_init(&ze);
    // Starts as an empty buffer that libzip grows while it writes, so no file is needed.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    // zip_close gives up the archive's reference to the source. This extra reference keeps the
    // finished buffer alive so it can be read afterwards.
    zip_source_keep(src);
    for (const auto& [name, data] : entries) {
        // The last argument 0 tells libzip not to free the memory, and it reads the data only in
        // zip_close. The strings in entries must therefore stay alive until then, which holds
        // because the loop binds by reference.
        zip_source_t* s = zip_source_buffer(za, data.data(), data.size(), 0);
        zip_file_add(za, name.c_str(), s, 0);
    }
    EXPECT_EQ(zip_close(za), 0);
    zip_stat_t st;
    // The size of the archive is known only after zip_close has written it.
    zip_source_stat(src, &st);
    Bytes out(st.size);
    zip_source_open(src);
    zip_source_read(src, out.data(), st.size);
    zip_source_close(src);
    // Releases the reference taken by zip_source_keep; the bytes have been copied to out by now.
    zip_source_free(src);
    zip_error_fini(&ze);
    return out;
}

// Pastes assets into the JSON as it stands, without checking it, so a case can pass a list, an
// object or broken entries and keep the rest of the index valid.
std::string Index(const std::string& assets, int version = 1) {
    return R"({"format":"lobby-bundle","version":)" + std::to_string(version) + R"(,"name":"x","assets":)" + assets + "}";
}

class AssetBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests look for messages in the history, so it needs room, and it is cleared so that
        // lines from an earlier test cannot satisfy a check.
        Log::SetHistoryCapacity(200);
        Log::ClearHistory();
        // The process id and the test name keep runs going on at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("lobby_bundle_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Factories are set per process, not per bundle, so one left behind by a test would change
        // what later tests load.
        AssetBundle::ResetAssetFactories();
        fs::remove_all(dir_);
    }

    // A bundle with one asset of every kind.
    static AssetBundleWriter SampleWriter() {
        AssetBundleWriter w("assets/ui/main.package");
        w.AddText("Login", "gameobject", R"({"name":"Login","children":[]})");
        // NUL and 0xFF show that a text asset keeps raw bytes and is neither cut at a NUL nor
        // required to be valid UTF-8.
        w.Add("main.lua", "textasset", Bytes{'-', '-', 0, 0xFF, 'x'});
        w.AddText("登录", "textasset", "नमस्ते");
        w.AddText("Town", "scene", R"({"name":"Town","roots":[]})");
        w.Add("icon", "texture", Bytes{0x89, 'P', 'N', 'G'});
        w.Add("click", "sound", Bytes{'R', 'I', 'F', 'F'});
        w.AddText("Curve", "asset", "0,1");
        return w;
    }

    // Expects exactly the contents of SampleWriter, so the two must be changed together. The
    // ASSERT lines return from this function only; the calling test goes on.
    static void CheckSample(AssetBundle& b) {
        EXPECT_TRUE(b.IsLoaded());
        EXPECT_EQ(b.BundleName(), "assets/ui/main.package");
        // Names come back in the order they were added and with their original letter case, though
        // lookups below ignore case.
        EXPECT_EQ(b.GetAllAssetNames(),
                  (std::vector<std::string>{"Login", "main.lua", "登录", "Town", "icon", "click", "Curve"}));
        EXPECT_EQ(b.GetAllAssetNames("textasset"), (std::vector<std::string>{"main.lua", "登录"}));
        EXPECT_TRUE(b.Contains("login"));
        EXPECT_TRUE(b.Contains("LOGIN", "gameobject"));
        // A type narrows the lookup: "Login" exists, but as a gameobject, so asking for a texture
        // finds nothing.
        EXPECT_FALSE(b.Contains("login", "texture"));
        EXPECT_FALSE(b.Contains("nothing"));
        EXPECT_EQ(b.GetAssetType("town"), "scene");

        auto tmpl = b.LoadAsset<NodeTemplate>("login");
        ASSERT_TRUE(tmpl);
        EXPECT_EQ(tmpl->GetName(), "Login");
        EXPECT_EQ(tmpl->doc()["name"], "Login");
        // Compares addresses, not contents: "login" and "Login" must lead to the same cached
        // object.
        EXPECT_EQ(b.LoadAsset("Login").get(), tmpl.get()) << "a loaded asset is cached";

        auto lua = b.LoadAsset<TextAsset>("main.lua", "textasset");
        ASSERT_TRUE(lua);
        EXPECT_EQ(lua->bytes(), (Bytes{'-', '-', 0, 0xFF, 'x'}));
        auto hindi = b.LoadAsset<TextAsset>("登录");
        ASSERT_TRUE(hindi);
        EXPECT_EQ(hindi->text(), "नमस्ते");

        auto scene = b.LoadAsset<SceneAsset>("Town");
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->doc()["name"], "Town");

        // These three types have no class of their own by default, so they load as RawAsset, which
        // keeps the type name as its kind.
        for (auto [name, kind] : {std::pair{"icon", "texture"}, {"click", "sound"}, {"curve", "asset"}}) {
            auto raw = b.LoadAsset<RawAsset>(name);
            ASSERT_TRUE(raw) << name;
            EXPECT_EQ(raw->kind(), kind);
        }
        EXPECT_EQ(b.LoadAsset<RawAsset>("icon")->bytes(), (Bytes{0x89, 'P', 'N', 'G'}));
        EXPECT_EQ(b.LoadAsset("nothing"), nullptr);
        // LoadAssetBytes gives the stored bytes without building an asset object.
        EXPECT_EQ(b.LoadAssetBytes("curve"), B("0,1"));
    }

    fs::path dir_;
};

} // namespace

TEST_F(AssetBundleTest, RoundTripThroughFileAndMemory) {
    const std::string path = (dir_ / "assets/ui/main.package").string();
    SampleWriter().WriteToFile(path);  // creates the folders
    auto fromFile = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(fromFile);
    CheckSample(*fromFile);

    // The same checks run on the in-memory route, so both ways of opening must behave alike.
    auto bytes = SampleWriter().Write();
    auto fromMemory = AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(fromMemory);
    CheckSample(*fromMemory);
}

TEST_F(AssetBundleTest, WriterIsDeterministicAndStoresEntriesUncompressed) {
    Bytes a = SampleWriter().Write();
    Bytes b = SampleWriter().Write();
    // Equal content must give equal bytes, so nothing that varies between runs, such as the
    // current time, may enter the archive.
    EXPECT_EQ(a, b);

    zip_error_t ze;
    zip_error_init(&ze);
    // libzip neither copies nor frees this buffer, so a must outlive za.
    zip_source_t* src = zip_source_buffer_create(a.data(), a.size(), 0, &ze);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &ze);
    ASSERT_NE(za, nullptr);
    // Seven assets from SampleWriter plus the index, which comes first.
    ASSERT_EQ(zip_get_num_entries(za, 0), 8);
    EXPECT_STREQ(zip_get_name(za, 0, 0), "__index.json");
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
        // Other tests rely on this too: they find an asset's text by searching the raw archive
        // bytes, which compression would hide.
        EXPECT_EQ(st.comp_method, ZIP_CM_STORE) << st.name;
    }
    // Closes the archive without writing anything back.
    zip_discard(za);
    zip_error_fini(&ze);
}

// Two assets may share a name, even ignoring case, as long as their types differ. A lookup without
// a type takes the first one in the index; a lookup with a type picks the matching one.
TEST_F(AssetBundleTest, SameNameOfTwoTypesIsFoundByType) {
    AssetBundleWriter w("b");
    w.AddText("login", "gameobject", "{}");
    w.Add("Login", "texture", B("img"));
    auto b = AssetBundle::LoadFromMemory(w.Write());
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->LoadAsset<NodeTemplate>("LOGIN"));  // first in index order
    auto tex = b->LoadAsset<RawAsset>("login", "texture");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->GetName(), "Login");
}

TEST_F(AssetBundleTest, WriterRefusesWhatTheFormatCannotHold) {
    struct Case {
        const char* what;
        // Does the forbidden thing to a fresh writer; the loop below expects a HostError from it.
        std::function<void(AssetBundleWriter&)> act;
    };
    // Each entry breaks one rule. 0xFF cannot occur in UTF-8, and the string with a NUL is built
    // with an explicit length of 3 because it would otherwise end after "a". In a manifest, every
    // dependency must itself be listed.
    const std::vector<Case> cases = {
        {"empty name", [](AssetBundleWriter& w) { w.AddText("", "textasset", "x"); }},
        {"unknown type", [](AssetBundleWriter& w) { w.AddText("a", "prefab", "x"); }},
        {"manifest type by hand", [](AssetBundleWriter& w) { w.AddText("a", "manifest", "{}"); }},
        {"duplicate, other letter case", [](AssetBundleWriter& w) {
             w.AddText("Main", "textasset", "x");
             // Lookups ignore case, so within one type "main" would collide with "Main".
             w.AddText("main", "textasset", "y");
         }},
        {"not UTF-8", [](AssetBundleWriter& w) { w.AddText("a\xFF", "textasset", "x"); }},
        {"NUL in name", [](AssetBundleWriter& w) { w.AddText(std::string("a\0b", 3), "textasset", "x"); }},
        {"bundle listed twice", [](AssetBundleWriter& w) { w.SetManifest({{"a", {}}, {"a", {}}}); }},
        {"depends on itself", [](AssetBundleWriter& w) { w.SetManifest({{"a", {"a"}}}); }},
        {"unknown dependency", [](AssetBundleWriter& w) { w.SetManifest({{"a", {"b"}}}); }},
        {"second manifest", [](AssetBundleWriter& w) {
             w.SetManifest({{"a", {}}});
             w.SetManifest({{"a", {}}});
         }},
    };
    for (const Case& c : cases) {
        // A new writer per case, so that nothing added by an earlier case can cause the exception.
        AssetBundleWriter w("bundle");
        EXPECT_THROW(c.act(w), HostError) << c.what;
    }
    // The bundle name is checked in the constructor; 0xC3 starts a two-byte UTF-8 sequence whose
    // second byte is absent.
    EXPECT_THROW(AssetBundleWriter("\xC3"), HostError);
}

TEST_F(AssetBundleTest, ManifestListsBundlesAndAllDependencies) {
    AssetBundleWriter w("Assetbundle_Android");
    // Two shapes matter here: a diamond, where main reaches base through both common and fonts,
    // and a loop, where two bundles depend on each other.
    w.SetManifest({{"assets/ui/main.package", {"assets/ui/common.package", "assets/fonts.package"}},
                   {"assets/ui/common.package", {"assets/base.package"}},
                   {"assets/fonts.package", {"assets/base.package"}},
                   {"assets/base.package", {}},
                   {"loop/a", {"loop/b"}},
                   {"loop/b", {"loop/a"}}});
    const std::string path = (dir_ / "Assetbundle_Android").string();
    w.WriteToFile(path);

    auto bundle = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(bundle);
    auto manifest = bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(),
              (std::vector<std::string>{"assets/ui/main.package", "assets/ui/common.package", "assets/fonts.package",
                                        "assets/base.package", "loop/a", "loop/b"}));
    // Dependencies come before the bundles that need them, and each is listed once: main leads to
    // common, common to base, so base comes first, then common, then fonts, whose own base is
    // already there.
    EXPECT_EQ(manifest->GetAllDependencies("assets/ui/main.package"),
              (std::vector<std::string>{"assets/base.package", "assets/ui/common.package", "assets/fonts.package"}));
    // The direct list holds only what the entry itself names.
    EXPECT_EQ(manifest->GetDirectDependencies("assets/ui/common.package"),
              (std::vector<std::string>{"assets/base.package"}));
    EXPECT_TRUE(manifest->GetAllDependencies("assets/base.package").empty());
    // The walk must end on a cycle, and the bundle asked about is left out of its own result.
    EXPECT_EQ(manifest->GetAllDependencies("loop/a"), (std::vector<std::string>{"loop/b"}));
    // An unknown bundle gives an empty list, the same answer as one without dependencies.
    EXPECT_TRUE(manifest->GetAllDependencies("not/listed").empty());

    // The loader unloads the manifest bundle and keeps the manifest object.
    bundle->Unload(false);
    EXPECT_EQ(manifest->GetAllAssetBundles().size(), 6u);
    EXPECT_FALSE(manifest->IsDestroyed());
}

// Each of 200000 bundles depends on the next. A walk that called itself once per link would go
// 200000 calls deep, so the search has to keep its pending work off the call stack.
TEST(AssetBundleManifestTest, VeryLongDependencyChainDoesNotExhaustTheStack) {
    std::vector<AssetBundleManifest::Entry> chain;
    const int n = 200000;
    for (int i = 0; i < n; ++i) chain.push_back({"b" + std::to_string(i), {"b" + std::to_string(i + 1)}});
    // Ends the chain with a bundle that needs nothing, so every dependency named above is listed.
    chain.push_back({"b" + std::to_string(n), {}});
    AssetBundleManifest m("AssetBundleManifest", chain);
    auto deps = m.GetAllDependencies("b0");
    // The result holds b1 to b200000 and not b0 itself. The far end comes first because it has to
    // be loaded before all the others.
    ASSERT_EQ(deps.size(), size_t(n));
    EXPECT_EQ(deps.front(), "b" + std::to_string(n));
    EXPECT_EQ(deps.back(), "b1");
}

TEST_F(AssetBundleTest, UnloadKeepsLoadedObjectsUnlessAskedToUnloadThem) {
    auto bytes = SampleWriter().Write();
    auto keep = AssetBundle::LoadFromMemory(bytes);
    // Opening the same bytes twice gives two independent bundles, each counted in the list of open
    // ones.
    auto drop = AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(keep && drop);
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 2u);

    auto kept = keep->LoadAsset<TextAsset>("登录");
    // False closes the archive but spares objects already loaded: the bundle now answers as if
    // empty, while kept stays usable.
    keep->Unload(false);
    EXPECT_FALSE(keep->IsLoaded());
    EXPECT_FALSE(keep->Contains("登录"));
    EXPECT_EQ(keep->LoadAsset("登录"), nullptr);
    EXPECT_TRUE(keep->GetAllAssetNames().empty());
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->IsDestroyed());
    EXPECT_EQ(kept->text(), "नमस्ते");

    auto dropped = drop->LoadAsset<TextAsset>("登录");
    Ref<TextAsset> handle(dropped);
    drop->Unload(true);
    // The shared pointer still holds the memory, so the object can be asked, but it is marked
    // destroyed and a Ref to it reads as none.
    EXPECT_TRUE(dropped->IsDestroyed());
    EXPECT_TRUE(handle.IsNone());
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    drop->Unload(true);  // twice is harmless
}

// The search covers all open bundles, ignores letter case and respects the type when one is given.
// Town lives in the second bundle, so a search that stopped at the first would miss it.
TEST_F(AssetBundleTest, FindsAssetsAcrossOpenBundles) {
    AssetBundleWriter a("a");
    a.AddText("Login", "scene", R"({"name":"Login","roots":[]})");
    AssetBundleWriter b("b");
    b.AddText("Town", "scene", R"({"name":"Town","roots":[]})");
    auto ba = AssetBundle::LoadFromMemory(a.Write());
    auto bb = AssetBundle::LoadFromMemory(b.Write());
    auto town = AssetBundle::FindInLoadedBundles("town", "scene");
    ASSERT_TRUE(town);
    EXPECT_EQ(town->GetName(), "Town");
    EXPECT_EQ(AssetBundle::FindInLoadedBundles("town", "gameobject"), nullptr);
    // Unloading is enough to take a bundle out of the search, even while bb still points to it.
    bb->Unload();
    EXPECT_EQ(AssetBundle::FindInLoadedBundles("town"), nullptr);
    bb.reset();
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 1u);
}

TEST_F(AssetBundleTest, MalformedArchivesGiveAClearErrorAndNoBundle) {
    Bytes good = SampleWriter().Write();
    // A zip keeps its central directory at the end, so the first half alone cannot be opened.
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    // A correct index line pointing to entry "e"; the case that uses it leaves that entry out of
    // the archive.
    const std::string entryOk = R"([{"name":"a","type":"textasset","entry":"e"}])";
    struct Case {
        const char* what;
        Bytes bytes;
        // Text that must appear in the error, so that a case fails when the archive is turned down
        // for some other reason.
        const char* reason;
    };
    // From one case to the next the archive gets further through opening: first not a zip, then no
    // index, then a wrong index, then wrong assets. In the duplicate case both names use an
    // existing entry, leaving "a" and "A" of the same type as the only fault.
    const std::vector<Case> cases = {
        {"empty", {}, ""},
        {"text", B("this is not a zip archive at all, just some text"), "not a readable zip archive"},
        {"truncated", truncated, "not a readable zip archive"},
        {"zip without index", ForeignZip({{"a.txt", "hello"}}), "not a bundle"},
        {"index not JSON", ForeignZip({{"__index.json", "{nope"}}), "not a JSON object"},
        {"index of another format", ForeignZip({{"__index.json", R"({"format":"other","version":1,"assets":[]})"}}),
         "lobby-bundle"},
        {"newer format version", ForeignZip({{"__index.json", Index("[]", 2)}, {"e", "x"}}), "version 2"},
        {"missing entry", ForeignZip({{"__index.json", Index(entryOk)}}), "which the archive lacks"},
        {"asset without type", ForeignZip({{"__index.json", Index(R"([{"name":"a","entry":"e"}])")}, {"e", "x"}}),
         "without name, type or entry"},
        {"assets not a list", ForeignZip({{"__index.json", Index(R"({"a":1})")}}), "no \"assets\" list"},
        {"duplicate asset",
         ForeignZip({{"__index.json", Index(R"([{"name":"a","type":"sound","entry":"e"},{"name":"A","type":"sound","entry":"e"}])")},
                     {"e", "x"}}),
         "twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log::ClearHistory();
        std::string error;
        auto b = AssetBundle::LoadFromMemory(c.bytes, &error);
        EXPECT_EQ(b, nullptr);
        // The same failure is reported twice, in the error string for the caller and in the log.
        EXPECT_NE(error.find("Cannot open bundle"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(Log::HistoryContains("Cannot open bundle"));
    }

    // The same from a file, and a file that is not there.
    const std::string path = (dir_ / "broken.package").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(truncated.data()), truncated.size());
    std::string error;
    EXPECT_EQ(AssetBundle::LoadFromFile(path, &error), nullptr);
    // For files the message must name the path, so the user can tell which bundle failed.
    EXPECT_NE(error.find(path), std::string::npos);
    EXPECT_EQ(AssetBundle::LoadFromFile((dir_ / "missing.package").string(), &error), nullptr);
    EXPECT_NE(error.find("missing.package"), std::string::npos);
    // No failed attempt may leave a half-open bundle in the list.
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetBundleTest, DamagedEntryOrUnfitDataLoadsAsNoneWithALogLine) {
    // A template that is not JSON.
    AssetBundleWriter w("b");
    w.AddText("panel", "gameobject", "not json");
    w.AddText("good", "textasset", "0123456789abcdef0123456789abcdef");
    Bytes bytes = w.Write();
    auto b = AssetBundle::LoadFromMemory(bytes);
    // Opening succeeds although the template is broken, because its JSON is parsed only when the
    // asset is loaded.
    ASSERT_TRUE(b);
    EXPECT_EQ(b->LoadAsset("panel"), nullptr);
    EXPECT_TRUE(Log::HistoryContains("Cannot load the gameobject \"panel\""));

    // Flip a byte inside a stored entry's data: the archive still opens, the CRC check refuses it.
    const std::string payload = "0123456789abcdef0123456789abcdef";
    // Entries are stored uncompressed, so the payload can be found as plain text in the archive.
    auto at = std::search(bytes.begin(), bytes.end(), payload.begin(), payload.end());
    ASSERT_NE(at, bytes.end());
    *(at + 5) ^= 0x20;
    Log::ClearHistory();
    auto damaged = AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->LoadAsset("good"), nullptr);
    // The raw route reports the damage as an absent value, so callers can tell it from an entry
    // that is empty.
    EXPECT_FALSE(damaged->LoadAssetBytes("good").has_value());
    EXPECT_TRUE(Log::HistoryContains("Cannot read asset \"good\""));
}

TEST_F(AssetBundleTest, AssetFactoriesCanBeReplacedPerType) {
    // A local asset class that remembers how many bytes its factory was given.
    struct Texture : Asset {
        Texture(std::string n, size_t s) : Asset(std::move(n)), size(s) {}
        size_t size;
    };
    AssetBundle::SetAssetFactory("texture", [](const std::string& name, Bytes bytes) -> std::shared_ptr<Asset> {
        // Returning null is how a factory refuses data; the bundle then logs the failure and
        // LoadAsset gives null.
        if (bytes.size() < 2) return nullptr;
        return std::make_shared<Texture>(name, bytes.size());
    });
    AssetBundleWriter w("b");
    w.Add("icon", "texture", B("1234"));
    w.Add("tiny", "texture", B("1"));
    auto b = AssetBundle::LoadFromMemory(w.Write());
    ASSERT_TRUE(b);
    auto tex = b->LoadAsset<Texture>("icon");
    ASSERT_TRUE(tex);
    // "1234" reaches the factory as 4 bytes.
    EXPECT_EQ(tex->size, 4u);
    EXPECT_EQ(b->LoadAsset("tiny"), nullptr);
    EXPECT_TRUE(Log::HistoryContains("Cannot load the texture \"tiny\""));

    AssetBundle::ResetAssetFactories();
    // Once the factories are reset, the same one-byte texture that was refused above loads as a
    // plain RawAsset.
    auto again = AssetBundle::LoadFromMemory(w.Write());
    EXPECT_TRUE(again->LoadAsset<RawAsset>("tiny"));
}

// Damage anywhere in a bundle (headers, index, data, central directory) gives an error or a
// partial bundle, never a crash: deterministic random flips and cuts over a real bundle.
TEST_F(AssetBundleTest, RandomDamageNeverCrashes) {
    // Thousands of damaged bundles would fill the history with messages no check reads, so it is
    // switched off and restored at the end.
    Log::SetHistoryCapacity(0);
    const Bytes good = SampleWriter().Write();
    uint32_t seed = 12345;
    // A linear congruential generator on 32-bit unsigned arithmetic, which wraps by definition.
    // The fixed seed makes each run repeat the same damage, so a failing round can be reproduced.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int opened = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = good;
        // Rounds 9, 19, 29 and so on cut the archive, 300 in all; the other 2700 flip bits.
        if (round % 10 == 9) {
            // The remainder is below the current size, so the result is always shorter and may be
            // empty.
            damaged.resize(next() % damaged.size());
        } else {
            int flips = 1 + int(next() % 4);
            // Since C++17 the right side of an assignment is evaluated first, so the bit is drawn
            // before the position and the sequence does not depend on the compiler.
            for (int i = 0; i < flips; ++i) damaged[next() % damaged.size()] ^= uint8_t(1u << (next() % 8));
        }
        auto b = AssetBundle::LoadFromMemory(std::move(damaged));
        if (!b) continue;
        ++opened;
        // Results are dropped on purpose: a null asset is fine here, and only getting through the
        // loading code matters.
        for (const auto& name : b->GetAllAssetNames()) (void)b->LoadAsset(name);
        if (auto m = b->LoadAsset<AssetBundleManifest>("AssetBundleManifest")) (void)m->GetAllAssetBundles();
    }
    EXPECT_GT(opened, 0);  // flips inside asset data leave the archive readable
    Log::SetHistoryCapacity(200);
}

TEST_F(AssetBundleTest, DamagedLocalHeaderOfOneEntryFailsOnlyThatAsset) {
    AssetBundleWriter w("b");
    w.AddText("first", "textasset", "one");
    w.AddText("second", "textasset", "two");
    Bytes bytes = w.Write();
    // Local headers in order: index, first, second. Break the name length of the third, so its
    // data seems to start elsewhere.
    const std::string sig = "PK\x03\x04";
    auto at = bytes.begin();
    for (int i = 0; i < 3; ++i) {
        // Starting one byte past the previous hit keeps the search from finding the same header
        // again.
        at = std::search(i ? at + 1 : at, bytes.end(), sig.begin(), sig.end());
        ASSERT_NE(at, bytes.end());
    }
    // The name length sits at offset 26 of a local header. Flipping 0x40 shifts the apparent start
    // of the data by 64 bytes, while the central directory stays intact, so the archive still
    // opens.
    at[26] ^= 0x40;
    auto b = AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->LoadAsset<TextAsset>("first"));
    EXPECT_EQ(b->LoadAsset("second"), nullptr);
    EXPECT_TRUE(Log::HistoryContains("Cannot read asset \"second\""));
}
