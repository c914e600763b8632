/*
 * Runs the real lobbypack and lobbyhost programs against a local content server and judges the
 * update by exit code, log text, request counts and the files left in the data folder. A test
 * generates Lua sources, packs them into the package or the served folder, starts the update as a
 * child process and then reads the result in its own process. The package, data folder and server
 * belong to the fixture, so several updates in one test build on each other's state. Request
 * counts add up until they are reset, which is why a test resets them before the run it wants to
 * measure.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "AssetUpdate/AssetVersionCompare.h"
#include "AssetUpdate/BundleCommon.h"
#include "AssetUpdate/ZipCompressTool.h"
#include "AssetUpdate/BundleXmlDataEditor.h"
#include "ContentServer.h"
#include "TempFolder.h"
#include "bundles/AssetBundleLoad.h"
#include "crypto/AES_CBCEncodeForLua.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/Runtime.h"

// posix_spawn takes the environment explicitly; this hands the child the same one as the test.
extern char** environ;

namespace fs = std::filesystem;
namespace Files = engine::Files;
using nlohmann::json;

namespace {
const std::string kLobbyhost = std::string(LOBBY_BINARY_DIR) + "/src/app/lobbyhost";
const std::string kLobbypack = std::string(LOBBY_BINARY_DIR) + "/src/app/lobbypack";
const char* kKey = "E2eTestKey_0123x";
const char* kIV = "E2eTestIV_9876yz";

// A child process with its output in a file.
struct Process {
    pid_t pid = -1;
    std::string log;
    // Spawns args[0] with its output going to logFile, which is truncated first, and returns
    // without waiting. The path must be complete, because posix_spawn does not search PATH.
    static Process Start(const std::vector<std::string>& args, const std::string& logFile) {
        Process p;
        p.log = logFile;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Has to follow the opening of descriptor 1. Both streams then share one file offset, so
        // errors and normal output land in the log in the order written and do not overwrite each
        // other.
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        // Standard input is empty, so a child that tries to read it gets end of file and does not
        // hang the test.
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        std::vector<char*> argv;
        // The pointers refer to the strings in args, which the caller keeps alive during the spawn
        // call. The array must end with a null pointer.
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int rc = posix_spawn(&p.pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) p.pid = -1;
        return p;
    }
    // Blocks until the child ends, and folds both outcomes into one number as shells do: the exit
    // code itself, or 128 plus the signal number. A child ended by SIGKILL, signal 9, gives 137.
    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Reads the log file afresh at each call, so it is complete once Wait has returned.
    std::string Output() const { return Files::ReadText(log).value_or(""); }
};

int RunProcess(const std::vector<std::string>& args, const std::string& logFile, std::string* out = nullptr) {
    auto p = Process::Start(args, logFile);
    int rc = p.Wait();
    if (out) *out = p.Output();
    return rc;
}

class UpdateE2E : public ::testing::Test {
protected:
    // Builds a minimal package: the application id, its settings with the address of this test's
    // server, the update screen and the deployment keys. Content is left empty, so each test must
    // fill it through BuildPackage or EmptyPackage.
    void SetUp() override {
        pkg = tmp / "pkg";
        Files::CreateDirectories(pkg + "/BuiltIn/GameResData");
        Files::CreateDirectories(pkg + "/BuiltIn/CommonPrefab");
        Files::CreateDirectories(pkg + "/Content");
        Files::WriteText(pkg + "/BuiltIn/AppID.txt", "1");
        Files::WriteText(pkg + "/BuiltIn/GameResData/GameResDataBase_AppID1.json",
                         json{{"AppGameID", 1}, {"OutServerUrl", server.BaseUrl()}}.dump());
        fs::copy_file(std::string(LOBBY_SOURCE_DIR) + "/samples/lobby/BuiltIn/CommonPrefab/AssetUpdateUI.json",
                      pkg + "/BuiltIn/CommonPrefab/AssetUpdateUI.json");
        // ReadModule sets the same key and IV in the test process; with a different pair there it
        // could not decipher the modules.
        Files::WriteText(pkg + "/settings.json",
                         json{{"version", "1.0.0"}, {"deployment", {{"cipherKey", kKey}, {"cipherIV", kIV}}}}.dump());
        // Just the path is set here; creating the folder is left to the program being run.
        data = tmp / "data";
    }
    // A content source: `luaFiles` Lua modules in one bundle, each of about `bytes` bytes.
    std::string Source(const std::string& name, int luaFiles, size_t bytes, const std::string& variant = "") {
        std::string src = tmp / name;
        // Starts clean, so modules from an earlier source of the same name cannot slip into the
        // build.
        fs::remove_all(src);
        Files::CreateDirectories(src + "/Zentrik/Lua");
        for (int i = 0; i < luaFiles; ++i) {
            std::string body = "return {id = " + std::to_string(i) + ", v = '" + variant + "', pad = '";
            // Pseudo-random padding so that files do not compress to nothing.
            uint32_t x = uint32_t(i) * 2654435761u + 7;
            while (body.size() < bytes) {
                // The sequence depends on the module index and nothing else. Two sources with the
                // same variant and size therefore have identical modules, while another variant
                // changes each of them; the tests use this to control which bundles count as
                // changed. With 2000 bytes asked for, the padding stops at 2000 and the closing
                // text brings the file to 2003.
                x = x * 1103515245u + 12345u;
                body += char('a' + (x >> 16) % 26);
            }
            body += "'}\n";
            Files::WriteText(src + "/Zentrik/Lua/M" + std::to_string(i) + ".lua", body);
        }
        json bundles = json::array();
        for (int i = 0; i < luaFiles; ++i) {
            // One bundle per module: many small fetches, as a real content set has.
            std::string folder = "Zentrik/Lua/B" + std::to_string(i);
            Files::CreateDirectories(src + "/" + folder);
            // The module moves into a folder of its own, so module 4 is later requested as
            // Zentrik/Lua/B4/M4.
            fs::rename(src + "/Zentrik/Lua/M" + std::to_string(i) + ".lua", src + "/" + folder + "/M" + std::to_string(i) + ".lua");
            bundles.push_back({{"folder", folder}});
        }
        Files::WriteText(src + "/content.json", json{{"bundles", bundles}}.dump(1));
        return src;
    }
    // A package shipping no content: its token says there is nothing to install.
    void EmptyPackage() { Files::WriteText(pkg + "/Content/VersionMd5File.txt", ""); }
    // Builds `src` into the package's Content folder (and a server folder we do not serve).
    void BuildPackage(const std::string& src) {
        std::string out;
        // Works on the real package, unlike BuildServer. The assertion ends this helper only, so a
        // failed build is reported but the calling test carries on.
        ASSERT_EQ(RunProcess({kLobbypack, "build", src, "--package", pkg, "--out", tmp / "pkgserver", "-q"}, tmp / "pack.log", &out), 0) << out;
    }
    // Builds `src` into the served folder, with a scratch copy of the package (its Content is
    // overwritten there, not in the real package).
    void BuildServer(const std::string& src, std::vector<std::string> extra = {}) {
        std::string scratch = tmp / "pkgcopy";
        fs::remove_all(scratch);
        // Copies the package as it stands now, so package content has to be in place before the
        // server content is built.
        fs::copy(pkg, scratch, fs::copy_options::recursive);
        std::vector<std::string> args{kLobbypack, "build", src, "--package", scratch, "--out", server.Root(), "-q"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string out;
        ASSERT_EQ(RunProcess(args, tmp / "pack.log", &out), 0) << out;
    }
    // Starts the update without waiting, for tests that interfere while it runs. The answer is
    // given to whatever question comes up, so "cancel" stands for a user who declines.
    Process StartUpdate(const std::string& answer = "confirm", const std::string& reach = "carrier") {
        return Process::Start({kLobbyhost, "update", "-p", pkg, "-d", data, "--server", server.BaseUrl(), "--answer", answer,
                               "--reachability", reach, "--timeout", "120", "-v"},
                              tmp / "update.log");
    }
    int Update(std::string* out, const std::string& answer = "confirm", const std::string& reach = "carrier") {
        auto p = StartUpdate(answer, reach);
        int rc = p.Wait();
        *out = p.Output();
        return rc;
    }
    // Reads what the update has recorded as installed, which may be less than what the server
    // offers after an interrupted run.
    std::vector<Bundle::BundleDataConfig> LocalVersion() {
        return Bundle::BundleXmlDataEditor::LoadAllDataGroup(data + "/VersionConfig.Cfg");
    }
    // The version in this path is the one SetUp writes into settings.json, so both must change
    // together.
    std::string ServerBase() const { return server.Root() + "/AssetUpdate1.0.0/WindowsPlayer"; }
    // Reads a module back through the bundle loader, as the Lua manager would.
    std::string ReadModule(const std::string& module) {
        // The loader and its settings are static state in the test process, so they are cleared
        // first. The paths and the key come after the resets, which would otherwise wipe them, and
        // before the reload that uses them.
        engine::Runtime::Reset();
        engine::Application::ResetSettings();
        Bundle::BundleCommon::ResetForTests();
        Bundle::AssetBundleLoad::ResetForTests();
        engine::Application::builtInPath = pkg + "/BuiltIn";
        engine::Application::persistentDataPath = data;
        AES_CBCEncodeForLua::SetKey(kKey, kIV);
        Bundle::AssetBundleLoad::Instance().ReLoadAssetBundle();
        std::string text = Bundle::AssetBundleLoad::LoadLuaFile(module);
        // Drops the loaded bundles, so the next call reads the files that a later update has put
        // in place.
        Bundle::AssetBundleLoad::ResetForTests();
        engine::Runtime::Reset();
        return text;
    }
    TempFolder tmp, serverRoot;
    // Takes its folder from serverRoot and must stay declared after it; members are destroyed in
    // reverse order, so the server also goes before its folder does.
    ContentServer server{serverRoot.Path().string()};
    std::string pkg, data;
};
} // namespace

TEST_F(UpdateE2E, FirstStartSecondStartAndChangedContent) {
    // The package carries four modules and the server five with other text, so the first start has
    // to unpack the package and then download as well.
    BuildPackage(Source("v1", 4, 2000, "one"));
    BuildServer(Source("v2", 5, 2000, "two"));
    std::string out;
    ASSERT_EQ(Update(&out), 0) << out;
    EXPECT_NE(out.find("正在解压资源"), std::string::npos) << out;       // the package pass
    EXPECT_NE(out.find("需要更新"), std::string::npos) << out;           // the size question
    EXPECT_NE(out.find("资源加载完毕"), std::string::npos) << out;
    EXPECT_EQ(server.RequestsContaining("NewVersionFile.txt"), 1);
    // Equal tokens mark a finished update, and let the next start skip the comparison.
    EXPECT_EQ(Files::ReadText(data + "/VersionMd5File.txt"), Files::ReadText(ServerBase() + "/VersionMd5File.txt"));
    auto local = LocalVersion();
    EXPECT_EQ(local.size(), Bundle::BundleXmlDataEditor::LoadAllDataGroup(server.Root() + "/WindowsPlayer/VersionConfig.Cfg").size());
    // The version file records the packed path, while the data folder holds the unpacked file,
    // hence the stripped suffix.
    for (auto& e : local) EXPECT_TRUE(Files::Exists(data + Bundle::StripCompress(e.RelativePath))) << e.mDataName;
    auto src = Files::ReadText(tmp / "v2/Zentrik/Lua/B4/M4.lua");
    EXPECT_EQ(ReadModule("Zentrik/Lua/B4/M4"), src.value_or("?"));

    // Second start, nothing changed: no package pass, the token ends the comparison.
    server.ResetCounts();
    ASSERT_EQ(Update(&out), 0) << out;
    EXPECT_EQ(out.find("正在解压资源"), std::string::npos) << out;
    // Bundles end in _compress and the packed version file in _Compress, so it takes both
    // spellings to show that neither was fetched.
    EXPECT_EQ(server.RequestsContaining("_compress"), 0);
    EXPECT_EQ(server.RequestsContaining("_Compress"), 0);

    // One changed and one dropped file on the server: one fetch, the dropped file deleted.
    std::string v3 = Source("v3", 5, 2000, "two");
    Files::WriteText(v3 + "/Zentrik/Lua/B1/M1.lua", "return 'changed'\n");
    fs::remove_all(v3 + "/Zentrik/Lua/B3");
    auto cfg = json::parse(*Files::ReadText(v3 + "/content.json"));
    auto& b = cfg["bundles"];
    // The folder list has to lose the bundle too, because the packer works from content.json.
    b.erase(std::remove_if(b.begin(), b.end(), [](const json& e) { return e["folder"] == "Zentrik/Lua/B3"; }), b.end());
    Files::WriteText(v3 + "/content.json", cfg.dump());
    BuildServer(v3);
    server.ResetCounts();
    ASSERT_EQ(Update(&out), 0) << out;
    EXPECT_EQ(server.RequestsContaining("/assets/zentrik/lua/b1.package"), 1) << out;
    // Leaving the server's list is enough for a bundle to be deleted locally.
    EXPECT_FALSE(Files::Exists(data + "/assets/zentrik/lua/b3.package"));
    for (auto& e : LocalVersion()) EXPECT_EQ(e.mDataName.find("b3"), std::string::npos) << e.mDataName;
    EXPECT_EQ(ReadModule("Zentrik/Lua/B1/M1"), "return 'changed'\n");
}

TEST_F(UpdateE2E, KilledMidwayResumesWithWhatIsNotRecorded) {
    EmptyPackage();
    BuildServer(Source("big", 48, 600 * 1024));  // 48 fetches of about 0.35 MiB packed each
    // Slows each answer, so the process is still busy when the loop below decides to kill it.
    server.SetDelayMs(60);
    auto p = StartUpdate();
    // Waits for 44 bundle requests, but for at most 600 rounds of 20 ms, about 12 seconds. The
    // limit stops a stalled update from hanging the test.
    for (int i = 0; i < 600 && server.RequestsContaining("_compress") < 44; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(p.pid, SIGKILL);
    // 137 proves that the signal ended the process; an update that had finished first would give
    // its own exit code.
    EXPECT_EQ(p.Wait(), 128 + SIGKILL);
    server.SetDelayMs(0);
    // Answers the killed process had in flight finish on the server before the counts restart.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t recorded = LocalVersion().size();
    EXPECT_GT(recorded, 0u);  // a checkpoint went in before the kill
    EXPECT_LT(recorded, 49u);
    // The token must not match yet, or the next start would take the content for complete and
    // fetch nothing.
    EXPECT_NE(Files::ReadText(data + "/VersionMd5File.txt"), Files::ReadText(ServerBase() + "/VersionMd5File.txt"));

    server.ResetCounts();
    std::string out;
    ASSERT_EQ(Update(&out), 0) << out;
    size_t total = LocalVersion().size();
    // What the first run recorded must not be fetched again, and everything else must be fetched
    // once. With 40 entries recorded out of 49, for example, exactly 9 requests are allowed.
    EXPECT_EQ(size_t(server.RequestsContaining("_compress")), total - recorded) << out;
    for (auto& e : LocalVersion()) {
        auto file = data + Bundle::StripCompress(e.RelativePath);
        ASSERT_TRUE(Files::Exists(file)) << file;
        EXPECT_FALSE(Files::Exists(data + e.RelativePath)) << "compressed copy left: " << e.RelativePath;
    }
    // Compares the content as well, since a file that exists could still be cut short.
    EXPECT_EQ(ReadModule("Zentrik/Lua/B30/M30"), Files::ReadText(tmp / "big/Zentrik/Lua/B30/M30.lua").value_or("?"));
}

TEST_F(UpdateE2E, FailingThenMendedFileAndCorruptFile) {
    EmptyPackage();
    BuildServer(Source("s", 6, 1000));
    // This is the path as requested from the server, so it needs the version folder in front.
    std::string bad = "/AssetUpdate1.0.0/WindowsPlayer/assets/zentrik/lua/b2.package_compress";
    server.Fail(bad, 500);
    std::string out;
    // Cancel at the retry question: the app quits, nothing is recorded for the failed file.
    EXPECT_EQ(Update(&out, "cancel", "lan"), 3) << out;
    EXPECT_NE(out.find("网络不通畅"), std::string::npos) << out;
    for (auto& e : LocalVersion()) EXPECT_EQ(e.mDataName.find("b2.package"), std::string::npos) << e.mDataName;
    // Mended: only what is missing is fetched.
    server.Fail(bad, 0);
    server.ResetCounts();
    EXPECT_EQ(Update(&out, "confirm", "lan"), 0) << out;
    EXPECT_EQ(server.RequestsContaining("_compress"), 1) << out;
    // Together with the count above, this shows that the single fetch was for the bundle that had
    // failed.
    EXPECT_EQ(server.RequestsContaining("b2.package"), 1) << out;

    // A corrupt file: the retry is offered (cancelled here) and nothing is recorded for it.
    std::string s2 = Source("s2", 6, 1000, "x");
    // The new variant changes each module, so b4 gets a new digest and has to be fetched.
    BuildServer(s2);
    // Overwritten after the build, so the version file still lists the digest of the good bundle
    // and the download cannot match it.
    Files::WriteText(ServerBase() + "/assets/zentrik/lua/b4.package_compress", "corrupt");
    EXPECT_EQ(Update(&out, "cancel", "lan"), 3) << out;
    std::string newDigest;
    for (auto& e : Bundle::BundleXmlDataEditor::LoadAllDataGroup(server.Root() + "/WindowsPlayer/VersionConfig.Cfg"))
        if (e.mDataName.find("b4.package") != std::string::npos) newDigest = e.mMD5;
    // Without a digest to compare with, the loop below would pass without checking anything.
    ASSERT_FALSE(newDigest.empty());
    for (auto& e : LocalVersion())
        if (e.mDataName.find("b4.package") != std::string::npos) EXPECT_NE(e.mMD5, newDigest) << "recorded a corrupt file";
    EXPECT_NE(Files::ReadText(data + "/VersionMd5File.txt"), Files::ReadText(ServerBase() + "/VersionMd5File.txt"));
}

TEST_F(UpdateE2E, UpgradeNoticeStopsAndCancelQuits) {
    EmptyPackage();
    BuildServer(Source("s", 2, 100), {"--notice-url", "https://example.org/new", "--notice-tips", "请安装新版本"});
    std::string out;
    // The answer declines the notice, so the program quits with the cancel code.
    EXPECT_EQ(Update(&out, "cancel", "lan"), 3) << out;
    EXPECT_NE(out.find("请安装新版本"), std::string::npos) << out;
    // The notice comes before the content check, so not even the token file has been requested.
    EXPECT_EQ(server.RequestsContaining("VersionMd5File"), 0);
}

TEST_F(UpdateE2E, HostileRelativePathWritesNothingOutside) {
    // The data folder sits two levels inside the test's own folder, where "/../../x" would land.
    data = tmp / "a/b/data";
    EmptyPackage();
    BuildServer(Source("s", 1, 100));
    // Rewrite the served version file with an entry that points outside the data folder.
    std::string plain = tmp / "evil.cfg";
    Bundle::BundleXmlDataEditor::SaveDataGroupToXml({{"evil", "/../../x_compress", "1", 10, {}}}, plain);
    // Replaces the packed version file the client downloads; its contents now list the single
    // outside entry.
    Bundle::ZipCompressTool::CompressFileLZMA(plain, ServerBase() + "/VersionConfig.Cfg_Compress");
    // From the served version folder, two levels up is the server root. A real file waits there,
    // so the download itself could succeed and a missing file cannot be the reason that nothing is
    // written.
    Files::WriteText(serverRoot / "x_compress", "payload");
    // Differs from the local token, so the client goes on to read the altered version file.
    Files::WriteText(ServerBase() + "/VersionMd5File.txt", "evil-token");
    std::string out;
    EXPECT_EQ(Update(&out, "cancel", "lan"), 3) << out;
    // Checks the exact target and its neighbours one level deeper and one level higher, in case
    // the path is resolved from another folder.
    EXPECT_FALSE(Files::Exists(tmp / "a/x"));
    EXPECT_FALSE(Files::Exists(tmp / "a/b/x"));
    EXPECT_FALSE(Files::Exists(tmp / "x"));
    // The log must name the refused path as the cause, since a cancelled run alone would give the
    // same exit code.
    EXPECT_NE(out.find("not a plain path"), std::string::npos) << out;
}
