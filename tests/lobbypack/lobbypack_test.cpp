// lobbypack as its users run it: a separate process over a small content source, its output read
// back with the host's own readers (version file, name map, LZMA, bundles, cipher, loader).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "AssetUpdate/BundleCommon.h"
#include "AssetUpdate/BundleXmlDataEditor.h"
#include "AssetUpdate/BundleXmlNameEditor.h"
#include "AssetUpdate/ZipCompressTool.h"
#include "bundles/AssetBundleLoad.h"
#include "crypto/AES_CBCEncodeForLua.h"
#include "crypto/MD5Utils.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/Runtime.h"
#include "engine/bundle/AssetBundle.h"

// Tests that start the lobbypack executable as a child process and judge it by its exit code, its
// printed text and the files it leaves behind. The Pack fixture gives each test its own temporary
// root, with a content source, an app package and an output folder below it. Helpers fill the
// first two, Build runs the tool through RunPack, and the test then reads the results back inside
// this process. Reading back uses process-wide settings and loader state, so the fixture resets
// those before and after each test. The serve command keeps running while it is tested, so
// ServeProcess holds that child and its output pipe.
extern char** environ;

using namespace Bundle;
using engine::Application;
using nlohmann::json;
namespace Files = engine::Files;
namespace fs = std::filesystem;

namespace {

// Key and IV are 16 characters each, the AES block size and the length of an AES-128 key. A case
// further down passes the key "short" and expects the tool to refuse it.
constexpr const char* kKey = "PackTestKey_0001";
constexpr const char* kIV = "PackTestIV_00002";
constexpr int kAppId = 1027;  // scrambling key 1027 & 255 = 3

// The string mixes ASCII with two-byte and three-byte UTF-8 sequences, so the cipher round trip
// also covers text whose byte count differs from its character count. It must stay valid Lua and
// valid UTF-8, as the tool checks both.
const std::string kMainLua = "-- main\nlocal t = {name = 'h\xC3\xA9llo \xE2\x9C\x93 \xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87'}\nreturn t\n";
const std::string kUtilLua = "return 1\n";

// A status of -1 stands for a child that could not be started, died from a signal or was killed at
// the time limit. Real exit codes lie between 0 and 255, so it cannot be mistaken for one.
struct RunResult {
    int status = -1;
    std::string out, err;
};

// A read that yields no value becomes an empty string, so the result alone cannot tell a missing
// file from an empty one. Tests that care about presence ask Files::Exists.
std::string ReadAll(const std::string& path) { return Files::ReadText(path).value_or(""); }

// Runs lobbypack with `args`, standard output and error into files.
RunResult RunPack(const std::vector<std::string>& args, const fs::path& scratch) {
    // Files are used rather than pipes because nobody reads while the child runs: a full pipe
    // would block the child, a file does not. The names are the same for every run and are
    // truncated on opening, so each RunResult carries its own copy of the text.
    std::string outFile = (scratch / "run.out").string(), errFile = (scratch / "run.err").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The vector starts with the program path as argv[0]. It has to be complete before the
    // pointers are taken below, since a later push_back could move the strings and leave argv
    // dangling.
    std::vector<std::string> all = {LOBBYPACK_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    pid_t pid;
    RunResult r;
    // posix_spawn returns 0 on success and an error number otherwise, and pid has a meaning only
    // after success. On failure the block is skipped and status stays -1. The child inherits this
    // process's environment through environ.
    if (posix_spawn(&pid, LOBBYPACK_EXE, &fa, nullptr, argv.data(), environ) == 0) {
        // A run that does not end within a minute is a failure, never a hung test.
        int st = 0;
        // The steady clock does not jump when the system time is set, so the limit stays a true
        // minute.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // With WNOHANG, waitpid returns 0 while the child is still running. The child's pid, or -1
        // on an error, ends the loop.
        while (waitpid(pid, &st, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);
                // The killed child still has to be reaped. This call also replaces st with the
                // signal status, which makes the result -1 below.
                waitpid(pid, &st, 0);
                break;
            }
            usleep(2000);
        }
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    // Both files are read after the child has been reaped, so they hold its complete output.
    r.out = ReadAll(outFile);
    r.err = ReadAll(errFile);
    return r;
}

engine::Bytes Bytes(const std::string& s) { return engine::Bytes(s.begin(), s.end()); }

// A minimal PCM WAV: 16-bit mono, 8 frames.
std::string Wav() {
    std::string d;
    // Appends the lowest byte first, as WAV requires: 52 becomes the bytes 34 00 00 00 in
    // hexadecimal.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) d += char((v >> (8 * i)) & 0xFF); };
    auto u16 = [&](uint16_t v) { d += char(v & 0xFF); d += char(v >> 8); };
    // The RIFF size leaves out its own 8-byte header: 36 bytes of remaining headers plus 16 of
    // sample data give 52, for a file of 60 bytes.
    d += "RIFF"; u32(36 + 16); d += "WAVE";
    // The fields have to agree with each other: 8000 frames a second times 2 bytes a frame gives
    // the byte rate 16000, and one 16-bit channel gives the block size 2.
    d += "fmt "; u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    // 8 frames of 2 bytes make the 16 data bytes.
    d += "data"; u32(16); d += std::string(16, '\x01');
    return d;
}

// Fixture for all tests here. A test normally calls WritePackage and WriteStandardContent, alters
// what it wants to examine and then calls Build. Several builds in one test share the same output
// folder unless the test removes or renames it.
class Pack : public ::testing::Test {
public:
    void SetUp() override {
        static std::atomic<int> n{0};
        // The process id keeps test processes running side by side apart, and the counter
        // separates the tests within one process. A folder left behind by an earlier process with
        // the same id is removed first.
        root = fs::temp_directory_path() / ("lobbypack_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        fs::remove_all(root);
        fs::create_directories(root);
        // These are just names at this point. Write creates src, WritePackage creates pkg, and out
        // is left for the tool to create, which lets the bad-input test take its mere existence as
        // proof that something was written.
        src = root / "src";
        pkg = root / "pkg";
        out = root / "out";
        // This state lives in the test process and concerns the readers used for checking. The
        // child process starts with its own.
        engine::Runtime::Reset();
        Application::ResetSettings();
        BundleCommon::ResetForTests();
        AssetBundleLoad::ResetForTests();
    }
    void TearDown() override {
        AssetBundleLoad::ResetForTests();
        engine::Runtime::Reset();
        BundleCommon::ResetForTests();
        Application::ResetSettings();
        // Some tests set the cipher key for the whole process. Clearing it here keeps a later test
        // from deciphering with a key it never set.
        AES_CBCEncodeForLua::ClearSettings();
        // With an error code remove_all does not throw, so a failed cleanup cannot fail the test.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // The path is relative to the content source, and missing parent folders are created. Tests
    // also pass image and sound data through here, so content may hold zero bytes.
    void Write(const std::string& rel, const std::string& content) {
        fs::path p = src / rel;
        fs::create_directories(p.parent_path());
        Files::WriteText(p.string(), content);
    }
    // Creates the parts of an app package that these tests need: the settings with version and
    // cipher values, the app id record, and an empty Content folder.
    void WritePackage(const std::string& version = "2.0.1") {
        fs::create_directories(pkg / "BuiltIn/GameResData");
        fs::create_directories(pkg / "Content");
        Files::WriteText((pkg / "settings.json").string(),
                         json{{"version", version}, {"deployment", {{"cipherKey", kKey}, {"cipherIV", kIV}}}}.dump());
        // The 5 here matches the number in the record's file name. The id that drives scrambling
        // is the AppGameID inside that record, so the iPhone case expects 1027 & 255 = 3 and not
        // 5.
        Files::WriteText((pkg / "BuiltIn/AppID.txt").string(), "5");
        Files::WriteText((pkg / "BuiltIn/GameResData/GameResDataBase_AppID5.json").string(),
                         json{{"AppGameID", kAppId}}.dump());
    }
    // Tests address bundles by position, 0 for Lua up to 4 for Sound, and the rename as entry 0,
    // so reordering this list changes what they edit. The two dependencies show both accepted
    // spellings: Game/UI names a folder, Game/Scenes names a bundle. Bundles without a name get
    // one from their folder, as in "Game/Lua" to "assets/game/lua.package".
    json StandardDescription() {
        return json{
            {"bundles",
             {{{"folder", "Game/Lua"}},
              {{"folder", "Game/UI"}, {"dependencies", {"Game/Lua"}}},
              {{"folder", "Game/Scenes"}, {"name", "assets/scenes.package"}, {"dependencies", {"assets/game/ui.package"}}},
              {{"folder", "Game/Data"}},
              {{"folder", "Game/Sound"}}}},
            {"renames", {{{"file", "Game/UI/Shop.prefab.json"}, {"asset", "ShopV2"}}}},
        };
    }
    void WriteStandardContent() {
        Write("Game/Lua/Main.lua", kMainLua);
        // The three leading bytes are a UTF-8 byte-order mark. The packed text has to equal
        // kUtilLua without them.
        Write("Game/Lua/Util.lua", "\xEF\xBB\xBF" + kUtilLua);
        Write("Game/UI/Login.prefab.json", R"({"name": "Login", "components": [{"type": "RectTransform"}]})");
        Write("Game/UI/Shop.prefab.json", R"({"name": "Shop"})");
        Write("Game/UI/Icon.png", Logo());
        Write("Game/Scenes/Town.scene.json", R"({"name": "Town", "roots": [{"name": "Camera"}]})");
        Write("Game/Data/items.json", R"({"sword": 3})");
        Write("Game/Sound/Click.wav", Wav());
        // This file lies directly in Game, while each bundle takes one of the folders below it, so
        // it belongs to none. The tool is expected to report it and carry on.
        Write("Game/Notes.txt", "not packed");
        // The bad-input test compares content.json with this same dump, indent included, to see
        // whether a case has replaced the file. The two must stay alike.
        Write("content.json", StandardDescription().dump(2));
    }
    // A real PNG from the sample app, needed because the tool refuses a texture that does not
    // decode as an image.
    static std::string Logo() {
        return ReadAll(std::string(LOBBY_SOURCE_DIR) + "/samples/lobby/content/Zentrik/GameResources/Textures/Logo.png");
    }
    // The extra arguments follow the source and output folders. Without --platform among them the
    // output lands in the WindowsPlayer folder, which is why Plain and Server default to that
    // name.
    RunResult Build(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"build", src.string(), "--out", out.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunPack(args, root);
    }
    // The folder with the uncompressed bundles, such as out/WindowsPlayer.
    std::string Plain(const std::string& platform = "WindowsPlayer") const { return (out / platform).string(); }
    // The folder laid out for download, such as out/AssetUpdate2.0.1/WindowsPlayer. The version
    // has to be the one the build used, or the path points nowhere.
    std::string Server(const std::string& platform = "WindowsPlayer", const std::string& version = "2.0.1") const {
        return (out / ("AssetUpdate" + version) / platform).string();
    }
    static engine::Bytes Unpack(const std::string& path) {
        auto packed = Files::ReadBytes(path);
        // EXPECT is used because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns one. A missing file is recorded as a failure and
        // yields empty bytes.
        EXPECT_TRUE(packed) << path;
        return packed ? ZipCompressTool::DecompressBytesLZMA(*packed) : engine::Bytes{};
    }
    static std::shared_ptr<engine::AssetBundle> OpenBundle(const std::string& path, int xorKey = 0) {
        auto bytes = Files::ReadBytes(path);
        if (!bytes) return nullptr;
        // XOR undoes itself, so the key that scrambled a file also restores it: 0x41 with key 3
        // becomes 0x42, and 0x42 with key 3 becomes 0x41 again. Key 0 leaves the bytes as they
        // are.
        for (auto& b : *bytes) b ^= uint8_t(xorKey);
        return engine::AssetBundle::LoadFromMemory(std::move(*bytes));
    }

    // These stay public because the bad-input cases reach them through a Pack reference. A derived
    // test class may not use protected members of its base that way.
    fs::path root, src, pkg, out;
};

// Same order as the bundles in StandardDescription. The manifest check compares the whole list, so
// order counts there. The third entry carries its explicit name and not one made from its folder
// Game/Scenes.
const std::vector<std::string> kBundles = {"assets/game/lua.package", "assets/game/ui.package", "assets/scenes.package",
                                           "assets/game/data.package", "assets/game/sound.package"};

TEST_F(Pack, WritesWhatTheReadersReadBackEntryForEntry) {
    WritePackage();
    WriteStandardContent();
    auto r = Build({"--package", pkg.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("not in any bundle, left out: Game/Notes.txt"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("done: 5 bundles"), std::string::npos) << r.out;

    // Version file: the manifest bundle and every bundle, digests of the files as written.
    std::string plain = Plain(), server = Server(), content = (pkg / "Content").string();
    auto entries = BundleXmlDataEditor::LoadAllDataGroup(plain + "/VersionConfig.Cfg");
    // Five bundles and the manifest bundle, which comes first.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].mDataName, "Assetbundle_WindowsPlayer");
    std::map<std::string, BundleDataConfig> byName;
    for (auto& e : entries) byName[e.mDataName] = e;
    // Only direct dependencies belong here: the scenes bundle lists the UI bundle but not the Lua
    // bundle that the UI bundle needs in turn.
    std::map<std::string, std::vector<std::string>> deps = {
        {"assets_game_ui.package", {"assets_game_lua.package"}}, {"assets_scenes.package", {"assets_game_ui.package"}}};
    std::vector<std::string> files = {"Assetbundle_WindowsPlayer"};
    files.insert(files.end(), kBundles.begin(), kBundles.end());
    for (auto& f : files) {
        std::string dataName = f;
        // Entry names are XML element names, which cannot contain a slash, so
        // "assets/game/lua.package" appears as "assets_game_lua.package". RelativePath keeps the
        // slashes.
        std::replace(dataName.begin(), dataName.end(), '/', '_');
        SCOPED_TRACE(f);
        ASSERT_TRUE(byName.count(dataName));
        const auto& e = byName[dataName];
        EXPECT_EQ(e.RelativePath, "/" + f + "_compress");
        // The digest and the size describe different files: mMD5 is taken from the plain bundle,
        // mFileSize from the compressed copy that is downloaded.
        EXPECT_EQ(e.mMD5, MD5Utils::EncodeFile(plain + "/" + f));
        EXPECT_EQ(e.mFileSize, int64_t(fs::file_size(server + e.RelativePath)));
        // Looking up a name absent from deps inserts an empty list, which is just what a bundle
        // without dependencies should have.
        EXPECT_EQ(e.mDependDataGroup, deps[dataName]);
        // The "_compress" copies unpack to the bundle's bytes, in the server folder and the package.
        auto bundleBytes = *Files::ReadBytes(plain + "/" + f);
        EXPECT_EQ(Unpack(server + e.RelativePath), bundleBytes);
        EXPECT_EQ(*Files::ReadBytes(content + e.RelativePath), *Files::ReadBytes(server + e.RelativePath));
    }

    // Token: the version file's digest, the same in all three places; compressed files unpack to
    // the plain ones.
    std::string token = MD5Utils::EncodeFile(plain + "/VersionConfig.Cfg");
    for (auto& dir : {plain, server, content}) EXPECT_EQ(ReadAll(dir + "/VersionMd5File.txt"), token) << dir;
    for (auto& dir : {server, content}) {
        // The version file and the name map take the suffix "_Compress" with a capital C, bundles
        // take "_compress". On a case-sensitive file system the two are not interchangeable.
        EXPECT_EQ(Unpack(dir + "/VersionConfig.Cfg_Compress"), *Files::ReadBytes(plain + "/VersionConfig.Cfg"));
        EXPECT_EQ(Unpack(dir + "/BundlePathFile.cfg_Compress"), *Files::ReadBytes(plain + "/BundlePathFile.cfg"));
    }
    // No notice options were given, so no notice file may appear.
    EXPECT_FALSE(Files::Exists(server + "/NewVersionFile.txt"));
    // The copies are plain LZMA-alone files: the xz tool unpacks them too.
    if (std::system("xz --version > /dev/null 2>&1") == 0) {
        std::string unpacked = (root / "xz.out").string();
        std::string cmd = "xz --format=lzma -dc '" + server + "/VersionConfig.Cfg_Compress' > '" + unpacked + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(*Files::ReadBytes(unpacked), *Files::ReadBytes(plain + "/VersionConfig.Cfg"));
    }

    // Name map: exactly the assets the naming rule would not find.
    auto names = BundleXmlNameEditor::LoadAllDataGroup(plain + "/BundlePathFile.cfg");
    std::map<std::string, std::pair<std::string, std::string>> got;
    for (auto& [k, v] : names) got[k] = {v.BundleName, v.newFileName};
    // The whole map is compared, so an unneeded entry for Login, items or the Lua files fails just
    // like a missing one. Keys come from the source path, so Shop keeps its old name in the key
    // while the value holds the new one, ShopV2.
    std::map<std::string, std::pair<std::string, std::string>> want = {
        {"assets_game_ui_icon", {"assets/game/ui.package", "Icon"}},
        {"assets_game_ui_shop", {"assets/game/ui.package", "ShopV2"}},
        {"assets_game_scenes_town", {"assets/scenes.package", "Town"}},
        {"assets_game_sound_click", {"assets/game/sound.package", "Click"}},
    };
    EXPECT_EQ(got, want);

    // Manifest: every bundle with its direct dependencies.
    auto manifestBundle = engine::AssetBundle::LoadFromFile(plain + "/Assetbundle_WindowsPlayer");
    ASSERT_TRUE(manifestBundle);
    auto manifest = manifestBundle->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(), kBundles);
    EXPECT_EQ(manifest->GetDirectDependencies("assets/game/ui.package"), std::vector<std::string>{"assets/game/lua.package"});
    // Here dependencies are followed all the way: scenes needs UI and UI needs Lua, so both are
    // listed.
    EXPECT_EQ(manifest->GetAllDependencies("assets/scenes.package"),
              (std::vector<std::string>{"assets/game/lua.package", "assets/game/ui.package"}));

    // Bundle contents: names, types, and the data of each kind.
    AES_CBCEncodeForLua cipher(CipherSettings{kKey, kIV});
    auto lua = engine::AssetBundle::LoadFromFile(plain + "/assets/game/lua.package");
    ASSERT_TRUE(lua);
    EXPECT_EQ(lua->GetAllAssetNames("textasset"), (std::vector<std::string>{"Main", "Util"}));
    // The asset is stored as "Main" and asked for as "main", so this also checks that lookup
    // ignores case.
    auto mainText = lua->LoadAsset<engine::TextAsset>("main", "textasset");
    ASSERT_TRUE(mainText);
    EXPECT_NE(mainText->text(), kMainLua);  // enciphered
    EXPECT_EQ(cipher.Decode(mainText->text()), kMainLua);
    EXPECT_EQ(cipher.Decode(lua->LoadAsset<engine::TextAsset>("Util")->text()), kUtilLua);  // byte-order mark dropped

    auto ui = engine::AssetBundle::LoadFromFile(plain + "/assets/game/ui.package");
    ASSERT_TRUE(ui);
    EXPECT_EQ(ui->GetAssetType("Login"), "gameobject");
    EXPECT_EQ(ui->GetAssetType("ShopV2"), "gameobject");
    // A rename replaces the name; the asset must not be reachable under the old one as well.
    EXPECT_FALSE(ui->Contains("Shop"));
    // Parsed documents are compared, so differences in white space do not matter.
    EXPECT_EQ(ui->LoadAsset<engine::NodeTemplate>("Login")->doc(),
              json::parse(R"({"name": "Login", "components": [{"type": "RectTransform"}]})"));
    EXPECT_EQ(*ui->LoadAssetBytes("Icon", "texture"), Bytes(Logo()));
    auto scenes = engine::AssetBundle::LoadFromFile(plain + "/assets/scenes.package");
    ASSERT_TRUE(scenes);
    EXPECT_EQ(scenes->GetAssetType("Town"), "scene");
    auto data = engine::AssetBundle::LoadFromFile(plain + "/assets/game/data.package");
    ASSERT_TRUE(data);
    // Unlike Lua, this text asset is stored as it was written, with no cipher applied.
    EXPECT_EQ(*data->LoadAssetBytes("items", "textasset"), Bytes(R"({"sword": 3})"));
    auto sound = engine::AssetBundle::LoadFromFile(plain + "/assets/game/sound.package");
    ASSERT_TRUE(sound);
    EXPECT_EQ(*sound->LoadAssetBytes("Click", "sound"), Bytes(Wav()));
}

TEST_F(Pack, TheBundleLoaderFindsEveryAssetOfTheBuild) {
    WritePackage();
    WriteStandardContent();
    auto r = Build({"--package", pkg.string()});
    ASSERT_EQ(r.status, 0) << r.err;

    // The host plays a Linux player over the WindowsPlayer output, whose files are not scrambled.
    // Paths and key are set before the loader reads anything, because it finds the build through
    // them and needs the key for the Lua text.
    Application::platform = engine::RuntimePlatform::LinuxPlayer;
    Application::builtInPath = (pkg / "BuiltIn").string();
    Application::persistentDataPath = Plain();
    AES_CBCEncodeForLua::SetKey(kKey, kIV);
    auto& load = AssetBundleLoad::Instance();
    load.ReLoadAssetBundle();

    EXPECT_EQ(AssetBundleLoad::LoadLuaFile("Game/Lua/Main"), kMainLua);
    EXPECT_EQ(AssetBundleLoad::LoadLuaFile("Game/Lua/Util"), kUtilLua);
    std::string fileName;
    // The caller asks by source path and gets the asset's name inside the bundle back in fileName,
    // here the renamed ShopV2.
    auto shop = load.LoadResources("Game/UI/Shop", "gameobject", fileName);
    ASSERT_TRUE(shop);
    EXPECT_EQ(fileName, "ShopV2");
    EXPECT_TRUE(load.LoadResources("Game/UI/Login", "gameobject", fileName));
    EXPECT_TRUE(load.LoadResources("Game/UI/Icon", "texture", fileName));
    EXPECT_TRUE(load.LoadResources("Game/Sound/Click", "sound", fileName));
    EXPECT_TRUE(load.LoadResources("Game/Data/items", "textasset", fileName));
    EXPECT_FALSE(load.LoadResources("Game/Scenes/Town", "scene", fileName));  // opens the bundle only
    // This depends on the call above: although that returns nothing, it has opened the bundle, and
    // so the scene can be found among the loaded ones.
    EXPECT_TRUE(engine::AssetBundle::FindInLoadedBundles("Town", "scene"));
}

TEST_F(Pack, ScramblesBundleFilesForIPhoneAndTheWindowsEditorOnly) {
    WriteStandardContent();
    WritePackage();
    json desc = StandardDescription();
    // xorKey is the value the test expects to undo the scrambling, with 0 for plain files.
    // withPackage tells which source supplies the app's values.
    struct Case {
        std::vector<std::string> args;
        std::string platform;
        int xorKey;
        bool withPackage;
    };
    // The expected keys are the low bytes of the app ids: 1027 is 4 * 256 + 3 and gives 3, 513 is
    // 2 * 256 + 1 and gives 1. The Android case has id 513 too, so its plain files are due to the
    // platform and not to a missing id.
    std::vector<Case> cases = {
        {{"--platform", "IPhonePlayer", "--package", pkg.string()}, "IPhonePlayer", kAppId & 255, true},
        {{"--platform", "WindowsPlayer", "--editor"}, "WindowsPlayer", 513 & 255, false},
        {{"--platform", "Android"}, "Android", 0, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.platform);
        fs::remove_all(out);
        // Without a package the app's values come from content.json (app id 513: key 1).
        if (c.withPackage) desc.erase("app");
        else desc["app"] = {{"version", "2.0.1"}, {"cipherKey", kKey}, {"cipherIV", kIV}, {"appGameID", 513}};
        Write("content.json", desc.dump());
        auto r = Build(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string manifestFile = Plain(c.platform) + "/Assetbundle_" + c.platform;
        auto manifestBundle = OpenBundle(manifestFile, c.xorKey);
        ASSERT_TRUE(manifestBundle);
        EXPECT_TRUE(manifestBundle->Contains("AssetBundleManifest"));
        // A scrambled file must not open as it stands; otherwise OpenBundle's success would not
        // prove that the key mattered. With key 0 the file is plain and does open, so the check is
        // left out.
        if (c.xorKey != 0) {
            EXPECT_FALSE(engine::AssetBundle::LoadFromFile(manifestFile));
        }
        auto lua = OpenBundle(Plain(c.platform) + "/assets/game/lua.package", c.xorKey);
        ASSERT_TRUE(lua);
        EXPECT_EQ(AES_CBCEncodeForLua(CipherSettings{kKey, kIV}).Decode(lua->LoadAsset<engine::TextAsset>("Main")->text()),
                  kMainLua);
        // The server copy unpacks to the scrambled file itself.
        EXPECT_EQ(Unpack(Server(c.platform) + "/assets/game/lua.package_compress"),
                  *Files::ReadBytes(Plain(c.platform) + "/assets/game/lua.package"));
    }
}

TEST_F(Pack, ChangedOnlyRewritesChangedBundlesAndRemovesDroppedOnes) {
    WritePackage();
    WriteStandardContent();
    ASSERT_EQ(Build({"--package", pkg.string()}).status, 0);
    std::string token1 = ReadAll(Server() + "/VersionMd5File.txt");

    // Same content again: the same token, nothing rewritten.
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (auto& b : kBundles) fs::last_write_time(Server() + "/" + b + "_compress", old);
    auto again = Build({"--package", pkg.string(), "--changed-only"});
    ASSERT_EQ(again.status, 0) << again.err;
    // The manifest bundle is not part of these counts, which add up to the five content bundles.
    EXPECT_NE(again.out.find("(0 written, 5 unchanged)"), std::string::npos) << again.out;
    EXPECT_EQ(ReadAll(Server() + "/VersionMd5File.txt"), token1);

    // One Lua source changes, the data bundle goes.
    Write("Game/Lua/Util.lua", "return 2\n");
    json desc = StandardDescription();
    // Entry 3 is Game/Data. No other bundle depends on it and the rename does not touch it, so the
    // description stays valid without it.
    desc["bundles"].erase(3);
    Write("content.json", desc.dump());
    auto r = Build({"--package", pkg.string(), "--changed-only"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Four bundles remain: the Lua bundle is written and the other three are kept.
    EXPECT_NE(r.out.find("(1 written, 3 unchanged)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("removed assets_game_data.package"), std::string::npos) << r.out;
    EXPECT_GT(fs::last_write_time(Server() + "/assets/game/lua.package_compress"), old);
    // The UI bundle depends on the changed Lua bundle and still must not be rewritten, since its
    // own content is the same.
    EXPECT_EQ(fs::last_write_time(Server() + "/assets/game/ui.package_compress"), old);
    // A dropped bundle has to vanish from all three places: the plain folder, the server folder
    // and the package.
    for (auto& f : {Plain() + "/assets/game/data.package", Server() + "/assets/game/data.package_compress",
                    (pkg / "Content/assets/game/data.package_compress").string()})
        EXPECT_FALSE(Files::Exists(f)) << f;
    std::string token2 = ReadAll(Server() + "/VersionMd5File.txt");
    EXPECT_NE(token2, token1);
    EXPECT_EQ(token2, MD5Utils::EncodeFile(Plain() + "/VersionConfig.Cfg"));
    auto entries = BundleXmlDataEditor::LoadAllDataGroup(Plain() + "/VersionConfig.Cfg");
    // Four remaining bundles and the manifest bundle.
    EXPECT_EQ(entries.size(), 5u);
    for (auto& e : entries) EXPECT_NE(e.mDataName, "assets_game_data.package");
    // The unchanged entries keep their sizes; the changed bundle reads back changed.
    for (auto& e : entries) EXPECT_EQ(e.mFileSize, int64_t(fs::file_size(Server() + e.RelativePath))) << e.mDataName;
    auto lua = engine::AssetBundle::LoadFromFile(Plain() + "/assets/game/lua.package");
    EXPECT_EQ(AES_CBCEncodeForLua(CipherSettings{kKey, kIV}).Decode(lua->LoadAsset<engine::TextAsset>("Util")->text()),
              "return 2\n");

    // A missing output file is written again even though its bundle did not change.
    fs::remove(pkg / "Content/assets/game/ui.package_compress");
    auto repair = Build({"--package", pkg.string(), "--changed-only"});
    EXPECT_NE(repair.out.find("(1 written, 3 unchanged)"), std::string::npos) << repair.out;
    EXPECT_TRUE(Files::Exists((pkg / "Content/assets/game/ui.package_compress").string()));
}

TEST_F(Pack, TheSameSourceGivesTheSameBytesWhateverTheNumberOfJobs) {
    WritePackage();
    WriteStandardContent();
    ASSERT_EQ(Build({"--package", pkg.string(), "-j", "1"}).status, 0);
    // Moving the first result away keeps it for comparison and makes the second build start
    // without an output folder, so it cannot reuse earlier files.
    fs::rename(out, root / "first");
    ASSERT_EQ(Build({"--package", pkg.string(), "-j", "4"}).status, 0);
    size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        ++files;
        auto rel = e.path().lexically_relative(out);
        // The optionals themselves are compared, so a file missing from the first build counts as
        // a difference.
        EXPECT_EQ(Files::ReadBytes(e.path().string()), Files::ReadBytes((root / "first" / rel).string())) << rel;
    }
    // Counting guards against a walk over an empty or partial folder, which would compare nothing
    // and pass. 2 * (6 + 3) is 18.
    EXPECT_EQ(files, 2u * (6 + 3));  // plain and server folder: 6 bundle files, name map, version file, token
}

TEST_F(Pack, PublishesAndWithdrawsTheUpgradeNotice) {
    WritePackage();
    WriteStandardContent();
    // The tips begin with three-byte UTF-8 characters, to check that such text survives the trip
    // through the command line and JSON.
    std::string tips = "\xE8\xAF\xB7\xE6\x9B\xB4\xE6\x96\xB0 new app";
    auto r = Build({"--package", pkg.string(), "--notice-url", "https://example.org/app", "--notice-tips", tips});
    ASSERT_EQ(r.status, 0) << r.err;
    auto notice = json::parse(ReadAll(Server() + "/NewVersionFile.txt"));
    EXPECT_EQ(notice, (json{{"Url", "https://example.org/app"}, {"Tips", tips}}));
    EXPECT_FALSE(Files::Exists((pkg / "Content/NewVersionFile.txt").string()));  // the server's only

    // The output folder still holds the notice from the first build. A build without notice
    // options has to remove it, and that is how a notice is withdrawn.
    ASSERT_EQ(Build({"--package", pkg.string()}).status, 0);
    EXPECT_FALSE(Files::Exists(Server() + "/NewVersionFile.txt"));

    auto bad = Build({"--package", pkg.string(), "--notice-url", "file:///etc/passwd", "--notice-tips", "x"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("http or https"), std::string::npos) << bad.err;
    // Only a non-zero status is required here, whereas the refused address above must give exactly
    // 1.
    EXPECT_NE(Build({"--package", pkg.string(), "--notice-url", "https://x"}).status, 0);  // tips missing
}

TEST_F(Pack, BadInputIsAClearErrorAndWritesNothing) {
    // Each case spoils one thing in otherwise valid input. change may edit files through the
    // fixture or the description through the json argument, and message is a piece of the expected
    // error text.
    struct Case {
        const char* what;
        std::function<void(Pack&, json&)> change;
        const char* message;
    };
    // The return type has to be spelled out: a plain lambda would return a copy, and the edits
    // would never reach the description.
    auto bundle = [](json& d, size_t i) -> json& { return d["bundles"][i]; };
    // A few cases need a second look. "assets_game/ui.package" is a distinct path but turns into
    // the same entry name as the UI bundle, assets_game_ui.package.
    // "assets/scenes.package/data.package" would need a folder where the scenes bundle is a file.
    // "To wn" has to clash with Town in the name map even though the two file names differ.
    std::vector<Case> cases = {
        {"no content.json", [](Pack& p, json&) { fs::remove(p.src / "content.json"); }, "no content.json"},
        {"not JSON", [](Pack& p, json&) { p.Write("content.json", "{\"bundles\": ["); }, "not valid JSON"},
        {"unknown key", [&](Pack&, json& d) { bundle(d, 0)["dependancies"] = json::array(); }, "unknown key \"dependancies\""},
        {"missing folder", [&](Pack&, json& d) { bundle(d, 0)["folder"] = "Game/Nowhere"; }, "folder \"Game/Nowhere\" not found"},
        {"folder outside", [&](Pack&, json& d) { bundle(d, 0)["folder"] = "../x"; }, "not a plain relative path"},
        {"duplicate bundle", [](Pack&, json& d) { d["bundles"].push_back({{"folder", "Game/Lua"}}); },
         "duplicate bundle name \"assets/game/lua.package\""},
        {"name with ..", [&](Pack&, json& d) { bundle(d, 2)["name"] = "assets/../../x.package"; }, "not a plain relative path"},
        {"absolute name", [&](Pack&, json& d) { bundle(d, 2)["name"] = "/tmp/x.package"; }, "not a plain relative path"},
        {"empty segment", [&](Pack&, json& d) { bundle(d, 2)["name"] = "assets//x.package"; }, "not a plain relative path"},
        {"backslash", [&](Pack&, json& d) { bundle(d, 2)["name"] = "assets\\x.package"; }, "not a plain relative path"},
        {"upper case", [&](Pack&, json& d) { bundle(d, 2)["name"] = "assets/Scenes.package"; }, "upper-case"},
        {"question mark", [&](Pack&, json& d) { bundle(d, 2)["name"] = "assets/x?.package"; }, "download address"},
        {"_compress", [&](Pack&, json& d) { bundle(d, 2)["name"] = "assets/x_compress.package"; }, "_compress"},
        {"hash", [&](Pack&, json& d) { bundle(d, 2)["name"] = "assets/x#1.package"; }, "\"#\""},
        {"reserved", [&](Pack&, json& d) { bundle(d, 2)["name"] = "versionconfig.cfg"; }, "keeps in the data folder"},
        {"manifest name", [&](Pack&, json& d) { bundle(d, 2)["name"] = "assetbundle_windowsplayer"; }, "keeps in the data folder"},
        {"entry name not XML", [&](Pack&, json& d) { bundle(d, 2)["name"] = "1scenes.package"; }, "version file cannot hold"},
        {"same entry name", [&](Pack&, json& d) { bundle(d, 3)["name"] = "assets_game/ui.package"; },
         "give the same version-file entry name"},
        {"bundle in bundle", [&](Pack&, json& d) { bundle(d, 3)["name"] = "assets/scenes.package/data.package"; },
         "inside the bundle file"},
        {"unknown dependency", [&](Pack&, json& d) { bundle(d, 0)["dependencies"] = {"assets/none.package"}; },
         "depends on \"assets/none.package\""},
        {"self dependency", [&](Pack&, json& d) { bundle(d, 0)["dependencies"] = {"Game/Lua"}; }, "depends on itself"},
        {"overlapping folders", [](Pack&, json& d) { d["bundles"].push_back({{"folder", "Game"}, {"recursive", true}}); },
         "is in two bundles"},
        {"empty folder", [](Pack& p, json& d) {
             // The folder is created directly because Write always leaves a file in it.
             fs::create_directories(p.src / "Game/Empty");
             d["bundles"].push_back({{"folder", "Game/Empty"}});
         }, "holds no files"},
        {"same asset name", [](Pack& p, json&) { p.Write("Game/Lua/Main.txt", "x"); }, "two assets named \"Main\""},
        {"same name other case", [](Pack& p, json&) { p.Write("Game/UI/login.png", Logo()); }, "two assets named"},
        {"rename clash", [](Pack&, json& d) { d["renames"][0]["asset"] = "Login"; }, "two assets named \"Login\""},
        {"rename of no file", [](Pack&, json& d) { d["renames"][0]["file"] = "Game/UI/None.prefab.json"; },
         "is not a file of any bundle"},
        {"name-map key not XML", [](Pack& p, json&) { p.Write("Game/UI/Icon(2).png", Logo()); }, "cannot be stored in the name map"},
        {"name-map key with #", [](Pack& p, json&) { p.Write("Game/Sound/Beep#2.wav", Wav()); }, "cannot be stored in the name map"},
        {"name-map key clash", [](Pack& p, json&) { p.Write("Game/Scenes/To wn.prefab.json", "{}"); }, "gives too"},
        {"Lua syntax", [](Pack& p, json&) { p.Write("Game/Lua/Main.lua", "return {"); }, "Lua syntax error"},
        {"Lua not UTF-8", [](Pack& p, json&) { p.Write("Game/Lua/Main.lua", "return '\xFF'"); }, "must be UTF-8"},
        {"template not JSON", [](Pack& p, json&) { p.Write("Game/UI/Login.prefab.json", "{name"); }, "is not valid JSON"},
        {"template not object", [](Pack& p, json&) { p.Write("Game/UI/Login.prefab.json", "[1]"); }, "must be a JSON object"},
        {"scene without roots", [](Pack& p, json&) { p.Write("Game/Scenes/Town.scene.json", "{}"); }, "needs \"roots\""},
        {"broken texture", [](Pack& p, json&) { p.Write("Game/UI/Icon.png", "not a png"); }, "not an image"},
        {"broken sound", [](Pack& p, json&) { p.Write("Game/Sound/Click.wav", "RIFF"); }, "not a sound"},
        {"version differs", [](Pack&, json& d) { d["app"] = {{"version", "9.9"}}; }, "differs from the package's"},
        {"key differs", [](Pack&, json& d) { d["app"] = {{"cipherKey", "0123456789abcdef"}}; }, "differs from the package's"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases change files on disk, so source, output and package are rebuilt each time;
        // otherwise one case's damage would show up in the next.
        fs::remove_all(src);
        fs::remove_all(out);
        fs::remove_all(pkg);
        WritePackage();
        WriteStandardContent();
        json desc = StandardDescription();
        c.change(*this, desc);
        // Writes the edited description only if content.json is still exactly the standard one.
        // Without this test, the cases that delete or break the file would have it repaired here
        // and would wrongly succeed.
        if (Files::Exists((src / "content.json").string()) && ReadAll((src / "content.json").string()) == StandardDescription().dump(2))
            Write("content.json", desc.dump(2));
        auto r = Build({"--package", pkg.string()});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // rfind with position 0 can match only at the start, so this means "begins with" and
        // returns 0 when it holds.
        EXPECT_EQ(r.err.rfind("lobbypack: error: ", 0), 0u) << r.err;
        EXPECT_FALSE(fs::exists(out)) << "wrote output for bad input";
        // WritePackage has already created the Content folder, so the version token is checked
        // instead of the folder.
        EXPECT_FALSE(fs::exists(pkg / "Content/VersionMd5File.txt"));
    }
}

TEST_F(Pack, AppValuesComeFromThePackageOrContentJson) {
    WriteStandardContent();
    // app becomes the "app" part of content.json, and package tells whether a package is passed as
    // well.
    struct Case {
        const char* what;
        json app;
        bool package;
        const char* message;  // nullptr: succeeds
    };
    // The first row has no app id and still succeeds, because a WindowsPlayer build without
    // --editor is not scrambled. The iOS row holds the same values and fails, since its key is
    // made from the id. With a package, repeated values are accepted if they agree with it.
    std::vector<Case> cases = {
        {"all from content.json", {{"version", "3.1"}, {"cipherKey", kKey}, {"cipherIV", kIV}}, false, nullptr},
        {"no version", {{"cipherKey", kKey}, {"cipherIV", kIV}}, false, "no app version"},
        {"no key", {{"version", "3.1"}}, false, "no cipher key"},
        {"short key", {{"version", "3.1"}, {"cipherKey", "short"}, {"cipherIV", kIV}}, false, "unusable cipher settings"},
        {"version not a folder name", {{"version", "1/2"}, {"cipherKey", kKey}, {"cipherIV", kIV}}, false, "cannot name the server folder"},
        {"version with a space", {{"version", "1.0 beta"}, {"cipherKey", kKey}, {"cipherIV", kIV}}, false, "cannot name the server folder"},
        {"iOS without app id", {{"version", "3.1"}, {"cipherKey", kKey}, {"cipherIV", kIV}}, false, "need the app id"},
        {"agreeing values", {{"version", "2.0.1"}, {"appGameID", kAppId}}, true, nullptr},
        {"app id differs", {{"appGameID", 7}}, true, "differs from the package record's"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        fs::remove_all(pkg);
        json desc = StandardDescription();
        desc["app"] = c.app;
        Write("content.json", desc.dump());
        std::vector<std::string> args;
        if (c.package) {
            WritePackage();
            args = {"--package", pkg.string()};
        }
        // The platform of this single row is chosen by its label, so changing the text in the
        // table means changing it here too.
        if (std::string(c.what) == "iOS without app id") args = {"--platform", "IPhonePlayer"};
        auto r = Build(args);
        if (!c.message) {
            EXPECT_EQ(r.status, 0) << r.err;
            // The version names the server folder, AssetUpdate3.1 for the first row. The fallback
            // equals the version WritePackage writes by default.
            std::string version = c.app.value("version", "2.0.1");
            EXPECT_TRUE(Files::Exists(Server("WindowsPlayer", version) + "/VersionMd5File.txt"));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
}

TEST_F(Pack, TheSampleAppBuilds) {
    // A copy of the sample package, so the build does not write into the repository.
    std::string sample = std::string(LOBBY_SOURCE_DIR) + "/samples/lobby";
    // Only BuiltIn and settings.json are copied from the sample, so the Content folder the tool
    // writes into is created by hand.
    fs::create_directories(pkg / "Content");
    fs::copy(sample + "/BuiltIn", pkg / "BuiltIn", fs::copy_options::recursive);
    fs::copy(sample + "/settings.json", pkg / "settings.json");
    // Calls RunPack directly because Build would pass the fixture's own source folder.
    auto r = RunPack({"build", sample + "/content", "--package", pkg.string(), "--out", out.string()}, root);
    ASSERT_EQ(r.status, 0) << r.err;
    // The version is read from the sample's settings, so the test keeps working when the sample
    // changes its version.
    std::string version = json::parse(ReadAll(sample + "/settings.json"))["version"];
    EXPECT_EQ(ReadAll((pkg / "Content/VersionMd5File.txt").string()), ReadAll(Server("WindowsPlayer", version) + "/VersionMd5File.txt"));

    Application::platform = engine::RuntimePlatform::LinuxPlayer;
    Application::builtInPath = (pkg / "BuiltIn").string();
    Application::persistentDataPath = Plain();
    // auto makes a copy here, which is needed: the parsed document is a temporary and is gone at
    // the end of the statement.
    auto settings = json::parse(ReadAll(sample + "/settings.json"))["deployment"];
    AES_CBCEncodeForLua::SetKey(settings["cipherKey"], settings["cipherIV"]);
    AssetBundleLoad::Instance().ReLoadAssetBundle();
    const std::string common = "Zentrik/GameResources/LuaFile/LuaCommon/LuaCommon";
    // The loaded text has to match the source file exactly, which covers enciphering, packing,
    // name lookup and deciphering in one go.
    EXPECT_EQ(AssetBundleLoad::LoadLuaFile(common), ReadAll(sample + "/content/" + common + ".lua"));
    EXPECT_FALSE(AssetBundleLoad::LoadLuaFile("Zentrik/GameResources/LuaFile/GameConfig/ScenesConfig").empty());
}

TEST_F(Pack, HelpAndVersionTellTheTruth) {
    auto help = RunPack({"build", "--help"}, root);
    EXPECT_EQ(help.status, 0);
    // Options, file kinds and platform names the help text has to mention. The check looks for the
    // words alone, so the wording around them is free to change.
    for (auto* s : {"content.json", "--changed-only", "--notice-url", "--package", "IPhonePlayer", ".prefab.json", "renames"})
        EXPECT_NE(help.out.find(s), std::string::npos) << s;
    auto serve = RunPack({"serve", "--help"}, root);
    EXPECT_EQ(serve.status, 0);
    EXPECT_NE(serve.out.find("--port"), std::string::npos);
    auto version = RunPack({"--version"}, root);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("lobbypack ", 0), 0u) << version.out;
    EXPECT_NE(RunPack({}, root).status, 0);  // a command is required
}

// ---- serve ----

class ServeProcess {
public:
    // Starts "lobbypack serve" with standard output going into a pipe, while standard error goes
    // wherever the test's own does. Problems are recorded with EXPECT because gtest's ASSERT
    // macros cannot be used in a constructor.
    explicit ServeProcess(std::vector<std::string> args) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child gets the pipe's write end as its standard output and has no use for the read
        // end.
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<std::string> all = {LOBBYPACK_EXE, "serve"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, LOBBYPACK_EXE, &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        // The parent has to give up its write end, or read would never report end of file after
        // the child exits and WaitFor would run to its time limit.
        close(fds[1]);
        fd_ = fds[0];
    }
    // Covers tests that leave early through a failed ASSERT. After Stop pid_ is -1, so a process
    // id that may since belong to another process is not signalled.
    ~ServeProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    // Reads output until `fragment` appears (or 10 s pass); returns everything read so far.
    std::string WaitFor(const std::string& fragment) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The search covers all output collected so far, so a fragment split over two reads is
        // found and text that arrived earlier returns at once. On a time-out the caller still gets
        // the text, to show in its failure message.
        while (output_.find(fragment) == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            // Waiting in steps of 100 ms lets the loop look at the deadline even when the server
            // prints nothing.
            if (poll(&p, 1, 100) > 0) {
                char buf[4096];
                ssize_t n = read(fd_, buf, sizeof buf);
                // 0 means end of file, as the child has closed its output; a negative value is an
                // error. Either way no more will come.
                if (n <= 0) break;
                output_.append(buf, size_t(n));
            }
        }
        return output_;
    }
    // Sends the signal, waits for the child to end and returns its exit code, or -1 if the signal
    // itself ended it. A server that handles the signal and shuts down in order therefore returns
    // 0.
    int Stop(int sig) {
        kill(pid_, sig);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
        // This fragment is not expected in the output, so WaitFor keeps reading until end of file
        // and collects the last lines, such as the one that reports the stop.
        WaitFor("\x01never");
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    const std::string& Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    // Grows over the object's whole life and is never cleared, so log lines can be checked after
    // the server has stopped.
    std::string output_;
};

TEST_F(Pack, ServeAnswersGetsLogsThemAndRefusesPathsOutsideTheFolder) {
    fs::create_directories(root / "www/AssetUpdate1.0/Android");
    Files::WriteText((root / "www/AssetUpdate1.0/Android/VersionMd5File.txt").string(), "token-1");
    Files::WriteText((root / "secret.txt").string(), "secret");
    // The link sits inside the served folder but leads to its parent, so "/up/secret.txt" reaches
    // the outside file without any ".." in the path.
    fs::create_symlink(root, root / "www/up");

    // Port 0 lets the system choose a free port, so runs side by side do not collide. The chosen
    // number has to be read from the banner.
    ServeProcess server({(root / "www").string(), "--port", "0"});
    // Waits for the text that follows the port, so the number cannot be cut off in the middle.
    std::string banner = server.WaitFor("/ (Ctrl-C stops)");
    auto at = banner.find("http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << banner;
    int port = std::stoi(banner.substr(at + 17));

    httplib::Client client("127.0.0.1", port);
    // The query part must not affect which file is found. The log check below expects the path
    // without it.
    auto ok = client.Get("/AssetUpdate1.0/Android/VersionMd5File.txt?1700000000");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "token-1");
    auto missing = client.Get("/AssetUpdate1.0/Android/none.txt");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // The paths try a plain "..", a percent-encoded one, one that climbs out after entering a
    // valid folder, and the link. Any status but 200 will do, but an answer has to come and must
    // not contain the file's text.
    for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/AssetUpdate1.0/../../secret.txt", "/up/secret.txt"}) {
        auto r = client.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_NE(r->status, 200) << path;
        EXPECT_EQ(r->body.find("secret"), std::string::npos) << path;
    }

    // This was the last request sent, so once its line is there the lines of the earlier requests
    // can be checked in the same text.
    std::string log = server.WaitFor("GET /up/secret.txt");
    EXPECT_NE(log.find("GET /AssetUpdate1.0/Android/VersionMd5File.txt 200"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /AssetUpdate1.0/Android/none.txt 404"), std::string::npos) << log;
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    EXPECT_NE(server.Output().find("stopped (SIGTERM)"), std::string::npos) << server.Output();
}

TEST_F(Pack, ServeStopsOnSigintAndRefusesAMissingFolderOrABusyPort) {
    fs::create_directories(root / "www");
    ServeProcess first({(root / "www").string(), "--port", "0"});
    std::string banner = first.WaitFor("/ (Ctrl-C stops)");
    auto at = banner.find("http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << banner;
    // Going through a number drops the rest of the banner and leaves only the digits for the
    // command line.
    std::string port = std::to_string(std::stoi(banner.substr(at + 17)));

    // The first server has to be running still, as it is what keeps the port busy; it is stopped
    // only after this check.
    auto busy = RunPack({"serve", (root / "www").string(), "--port", port}, root);
    EXPECT_EQ(busy.status, 1);
    EXPECT_NE(busy.err.find("cannot listen"), std::string::npos) << busy.err;
    EXPECT_EQ(first.Stop(SIGINT), 0);

    auto missing = RunPack({"serve", (root / "nowhere").string()}, root);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("folder not found"), std::string::npos) << missing.err;
}

} // namespace
