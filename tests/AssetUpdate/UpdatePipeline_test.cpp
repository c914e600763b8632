/*
 * Drives both halves of an update against a loopback content server: comparing the local version
 * list with the server's, then fetching the entries that differ. ContentServer::WriteBase
 * publishes a token, a version list and content files, and its returned entries can go straight
 * into a download. The comparison hands over a list and a token; a completed download records the
 * installed entries and writes the token last. Tests step the engine by hand and then check files
 * on disk, the collected messages and the server's request counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "AssetUpdate/AssetDownload.h"
#include "AssetUpdate/AssetVersionCompare.h"
#include "AssetUpdate/BundleCommon.h"
#include "AssetUpdate/BundleXmlDataEditor.h"
#include "AssetUpdate/GetBundleUrl.h"
#include "engine/web/WebRequest.h"
#include "ContentServer.h"
#include "TempFolder.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

using namespace Bundle;
using engine::Application;
namespace Files = engine::Files;

namespace {
// Collects complete messages so that tests can count them and pull the retry callback out of a
// failure. The using line keeps other inherited UpdateProgress overloads visible beside the
// override.
struct Messages : UpdateProgressReporter {
    struct Msg { UpdateAssetMsgType type; std::string text; float progress; std::any param; };
    std::vector<Msg> all;
    std::function<void(const Msg&)> onMessage;
    using UpdateProgressReporter::UpdateProgress;
    void UpdateProgress(UpdateAssetMsgType t, const std::string& text, float p, const std::any& param) override {
        all.push_back({t, text, p, param});
        // Runs inside the report, so a test can look at the disk exactly as it is at that moment.
        // The reference points into the vector and holds only until the next message is appended.
        if (onMessage) onMessage(all.back());
    }
    int Count(UpdateAssetMsgType t) const {
        int n = 0;
        for (auto& m : all) n += m.type == t;
        return n;
    }
    // Searches from the newest message back, so after repeated failures the latest retry is
    // returned. The result is null when no failure was reported, which is why callers assert the
    // failure count first.
    VoidActionCallBack LastRetry() const {
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->type == UpdateAssetMsgType::DownLoadAssetFailed) return std::any_cast<VoidActionCallBack>(it->param);
        return nullptr;
    }
};

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Runtime::Reset();
        Application::ResetSettings();
        BundleCommon::ResetForTests();
        Files::CreateDirectories(builtIn / "GameResData");
        Files::WriteText(builtIn / "AppID.txt", "1");
        Files::WriteText(builtIn / "GameResData/GameResDataBase_AppID1.json", nlohmann::json{{"AppGameID", 1}}.dump());
        Application::builtInPath = builtIn.Path().string();
        Application::persistentDataPath = (data / "data");
        Files::CreateDirectories(Application::persistentDataPath);
        BundleCommon::Init(server.BaseUrl());
    }
    void TearDown() override {
        engine::Runtime::Reset();
        BundleCommon::ResetForTests();
        Application::ResetSettings();
    }
    // The folder on disk behind the update address for version 1.0.0 on WindowsPlayer. Tests
    // change files here to change what the server answers; server.Fail takes the same path
    // relative to the server root.
    std::string Base() const { return server.Root() + "/AssetUpdate1.0.0/WindowsPlayer"; }
    template <class Pred>
    void RunUntil(Pred done, int maxFrames = 2000) {
        // 2000 frames make 40 s of game time and at least 1 s of real time. As the loop gives up
        // silently, callers assert the condition afterwards.
        for (int i = 0; i < maxFrames && !done(); ++i) {
            engine::Runtime::Get().Frame(0.02f);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    struct CompareResult {
        bool done = false;
        std::vector<BundleDataConfig> list;
        std::string token;
    };
    CompareResult Compare(AssetVersionCompare& cmp, Messages& msgs) {
        CompareResult r;
        cmp.BeginCompare(&msgs, true, [&](bool, bool, const std::vector<BundleDataConfig>& l, const std::string& t) {
            r.done = true, r.list = l, r.token = t;
        });
        // A reported failure ends the wait too, leaving done false, so a failing case does not
        // have to run through all frames.
        RunUntil([&] { return r.done || msgs.Count(UpdateAssetMsgType::DownLoadAssetFailed) > 0; });
        return r;
    }
    std::vector<std::string> Names(const std::vector<BundleDataConfig>& l) {
        std::vector<std::string> n;
        for (auto& e : l) n.push_back(e.mDataName);
        return n;
    }
    // Members are built in this order and destroyed in reverse: serverRoot exists before the
    // server takes its path, and the server is gone before its folder is deleted.
    TempFolder builtIn, data, serverRoot;
    ContentServer server{serverRoot.Path().string()};
};
} // namespace

// Entry a is published but not installed, so a real comparison would list it. An empty result
// therefore shows that the token alone ended the check.
TEST_F(Pipeline, TokenThatMeansNoUpdateOrEqualsLocalEndsAtOnce) {
    ContentServer::WriteBase(Base(), "abcd", {{"a", "A", "1"}});
    struct Case { const char* remote; const char* local; };
    for (Case c : {Case{"abcd", nullptr}, Case{"", nullptr}, Case{"tok1", "tok1"}}) {
        Files::WriteText(Base() + "/VersionMd5File.txt", c.remote);
        // The cases without a local token come first, because the file written for the last one
        // stays in the shared data folder.
        if (c.local) Files::WriteText(BundleCommon::UserVersionMd5FilePath(), c.local);
        server.ResetCounts();
        AssetVersionCompare cmp;
        Messages msgs;
        auto r = Compare(cmp, msgs);
        EXPECT_TRUE(r.done);
        EXPECT_TRUE(r.list.empty());
        EXPECT_EQ(r.token, c.remote);
        // The capital C singles out the version list, VersionConfig.Cfg_Compress; content files
        // end in _compress. Zero requests means that the list was not even fetched.
        EXPECT_EQ(server.RequestsContaining("_Compress"), 0) << c.remote;
        EXPECT_FALSE(Files::Exists(Application::persistentDataPath + "/TempRemoteVersion.Cfg"));
    }
}

TEST_F(Pipeline, ComparisonListsNewAndChangedAndDeletesDropped) {
    // Local state: entries a (same digest), b (old digest), gone (dropped on the server).
    std::string dataDir = Application::persistentDataPath;
    BundleXmlDataEditor::SaveDataGroupToXml(
        {{"a", "/a_compress", "1", 1, {}}, {"b", "/b_compress", "old", 1, {}}, {"gone", "/sub/gone_compress", "1", 1, {}},
         {"evil", "/../../escape_compress", "1", 1, {}}},
        BundleCommon::UserVersionPath());
    Files::CreateDirectories(dataDir + "/sub");
    Files::WriteText(dataDir + "/sub/gone", "x");
    Files::WriteText(serverRoot / "escape", "must stay");
    Files::WriteText(BundleCommon::UserVersionMd5FilePath(), "tok1");
    // A token other than tok1 forces a full comparison. Digest b goes from old to new and c has no
    // local entry, so these two are listed; gone and evil are absent from the server and count as
    // dropped.
    ContentServer::WriteBase(Base(), "tok2",
                             {{"a", "AAAA", "1", 999}, {"b", "B", "new"}, {"c", "C", "1"}});
    AssetVersionCompare cmp;
    Messages msgs;
    auto r = Compare(cmp, msgs);
    ASSERT_TRUE(r.done);
    // a: same digest though its size changed.
    EXPECT_EQ(Names(r.list), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(r.token, "tok2");
    EXPECT_FALSE(Files::Exists(dataDir + "/sub/gone"));
    EXPECT_TRUE(Files::Exists(serverRoot / "escape"));  // a hostile path is never followed
    auto local = Names(BundleXmlDataEditor::LoadAllDataGroup(BundleCommon::UserVersionPath()));
    EXPECT_EQ(local, (std::vector<std::string>{"a", "b"}));  // dropped entries removed at once
    // The fetched list and BundlePathFile.cfg outlive the comparison, while the temporary
    // TempConfigData pair must be cleaned up.
    EXPECT_TRUE(Files::Exists(dataDir + "/TempRemoteVersion.Cfg"));
    EXPECT_TRUE(Files::Exists(dataDir + "/BundlePathFile.cfg"));
    EXPECT_FALSE(Files::Exists(dataDir + "/TempConfigData"));
    EXPECT_FALSE(Files::Exists(dataDir + "/TempConfigData_Compress"));
    // If tok2 were stored now, the next start would find equal tokens and skip b and c although
    // they were not yet downloaded.
    EXPECT_EQ(Files::ReadText(BundleCommon::UserVersionMd5FilePath()).value_or(""), "tok1");  // not yet replaced
}

// Breaks the comparison at three points: fetching the token, fetching the version list, and
// unpacking a list that arrives intact as a response but is not LZMA data. No content is
// downloaded, so no local token is stored and each round lists a again.
TEST_F(Pipeline, UnreachableOrBrokenFilesOfferRetryThatRunsAgain) {
    ContentServer::WriteBase(Base(), "tok", {{"a", "A", "1"}});
    struct Case { const char* what; };
    for (const char* what : {"token", "version", "corrupt"}) {
        std::string tokenPath = "/AssetUpdate1.0.0/WindowsPlayer/VersionMd5File.txt";
        std::string versionPath = "/AssetUpdate1.0.0/WindowsPlayer/VersionConfig.Cfg_Compress";
        std::string w = what;
        // Saved before the corrupt case overwrites it, so that the file can be put back before the
        // retry.
        auto good = Files::ReadBytes(Base() + "/VersionConfig.Cfg_Compress");
        if (w == "token") server.Fail(tokenPath, 404);
        if (w == "version") server.Fail(versionPath, 500);
        if (w == "corrupt") Files::WriteText(Base() + "/VersionConfig.Cfg_Compress", "not lzma at all");
        AssetVersionCompare cmp;
        Messages msgs;
        auto r = Compare(cmp, msgs);
        EXPECT_FALSE(r.done) << what;
        ASSERT_EQ(msgs.Count(UpdateAssetMsgType::DownLoadAssetFailed), 1) << what;
        // Status 0 lifts a forced failure. Both paths are cleared whichever case is running.
        server.Fail(tokenPath, 0);
        server.Fail(versionPath, 0);
        Files::WriteBytes(Base() + "/VersionConfig.Cfg_Compress", *good);
        // Calls the action that came with the failure message, on the same comparison object; it
        // has to start the work over and reach the original finish callback.
        msgs.LastRetry()();
        RunUntil([&] { return r.done; });
        EXPECT_TRUE(r.done) << what;
        EXPECT_EQ(Names(r.list), (std::vector<std::string>{"a"})) << what;
    }
}

// Feeds a handwritten version list straight into CompareVersion, without any download. Both remote
// entries named c differ from the local digest 0, so both must come back, in file order, instead
// of one replacing the other.
TEST_F(Pipeline, TwoRemoteEntriesOfOneNameThatDifferBothCount) {
    BundleXmlDataEditor::SaveDataGroupToXml({{"c", "/c_compress", "0", 1, {}}}, BundleCommon::UserVersionPath());
    std::string remote = Application::persistentDataPath + "/TempRemoteVersion.Cfg";
    Files::WriteText(remote, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>\n"
                             "  <c mDataName=\"c\" RelativePath=\"/c_compress\" mMD5=\"1\" mFileSize=\"1\" DependDataStr=\"\" />\n"
                             "  <c mDataName=\"c\" RelativePath=\"/c_compress\" mMD5=\"2\" mFileSize=\"1\" DependDataStr=\"\" />\n"
                             "</Root>");
    AssetVersionCompare cmp;
    Messages msgs;
    std::vector<BundleDataConfig> list;
    // BeginCompare is not called here, so the callback and the message receiver are set by hand.
    cmp.FinishCallBack = [&](bool, bool, const std::vector<BundleDataConfig>& l, const std::string&) { list = l; };
    cmp.mParent = &msgs;
    cmp.CompareVersion(remote);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].mMD5, "1");
    EXPECT_EQ(list[1].mMD5, "2");
}

// Entry a needs b, and b needs a and c. Gathering from a must yield a, b, c once each instead of
// circling. Entry d needs zz, which is not in the map, so the result is false and the log names
// both.
TEST(Dependencies, GatheringEndsOnCyclesAndReportsMissing) {
    std::map<std::string, BundleDataConfig> all{{"a", {"a", "/a", "", 0, {"b"}}}, {"b", {"b", "/b", "", 0, {"a", "c"}}},
                                                {"c", {"c", "/c", "", 0, {}}}, {"d", {"d", "/d", "", 0, {"zz"}}}};
    std::vector<BundleDataConfig> group;
    EXPECT_TRUE(AssetVersionCompare::GetAllDependsData(all["a"], group, all));
    std::vector<std::string> names;
    for (auto& g : group) names.push_back(g.mDataName);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    group.clear();
    // Cleared so that the message found below can only come from the second call.
    engine::Log::ClearHistory();
    EXPECT_FALSE(AssetVersionCompare::GetAllDependsData(all["d"], group, all));
    EXPECT_TRUE(engine::Log::HistoryContains("找不到Bundle资源：zz,引用对象:d"));
}

namespace {
// Makes e1 to en. The declared size is independent of the short content, so a test can claim
// mebibytes without serving them.
std::vector<ContentEntry> Entries(int n, int64_t size, const std::string& prefix = "e") {
    std::vector<ContentEntry> out;
    for (int i = 1; i <= n; ++i) out.push_back({prefix + std::to_string(i), "content " + std::to_string(i), "1", size});
    return out;
}
} // namespace

TEST_F(Pipeline, FetchesEightAtATimeFromTheEndCheckpointsAndWritesTokenLast) {
    auto configs = ContentServer::WriteBase(Base(), "tokN", Entries(20, 0));
    auto size = std::make_shared<DownloadAssetSizeCaculate>(configs, true, "tokN");
    AssetDownload dl;
    Messages msgs;
    bool finished = false;
    // The callback stores the flag it is given, so finished turns true only if the true passed to
    // the size object comes back.
    dl.BeginDownLoadAsset(&msgs, size, [&](bool remote) { finished = remote; });
    // Checked before any frame has run: the first eight requests start inside BeginDownLoadAsset
    // itself.
    ASSERT_EQ(dl.StartedUrls.size(), 8u);
    // The list is taken from its end, so i = 0 must be e20 and i = 7 must be e13. The question
    // mark requires a query string right after the file name.
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(dl.StartedUrls[size_t(i)].find("/e" + std::to_string(20 - i) + "_compress?"), std::string::npos);
    RunUntil([&] { return finished; });
    ASSERT_TRUE(finished);
    EXPECT_EQ(dl.StartedUrls.size(), 20u);
    for (auto& m : msgs.all) {
        EXPECT_FLOAT_EQ(m.progress, 1.f);  // 0 / 0 sizes: progress 1
        // Zero sizes are displayed as 0.01, not as 0.00.
        EXPECT_EQ(m.text, "正在下载补丁:0.01/0.01M");
    }
    EXPECT_EQ(Files::ReadText(Application::persistentDataPath + "/e7").value_or(""), "content 7");
    // Only the unpacked file remains; the compressed one is removed after installation.
    EXPECT_FALSE(Files::Exists(Application::persistentDataPath + "/e7_compress"));
    EXPECT_EQ(BundleXmlDataEditor::LoadAllDataGroup(BundleCommon::UserVersionPath()).size(), 20u);
    EXPECT_EQ(Files::ReadText(BundleCommon::UserVersionMd5FilePath()).value_or(""), "tokN");
}

// Twelve entries of 1 MiB each show when the local version list is saved during a download.
TEST_F(Pipeline, CheckpointAfterElevenOfTwelveMebibytes) {
    auto configs = ContentServer::WriteBase(Base(), "t", Entries(12, 1 << 20));
    auto size = std::make_shared<DownloadAssetSizeCaculate>(configs, true, "t");
    AssetDownload dl;
    Messages msgs;
    std::vector<size_t> recorded;
    msgs.onMessage = [&](const Messages::Msg&) {
        // Reads the saved list during each report: index i holds how many entries were on disk
        // when message i + 1 arrived.
        recorded.push_back(BundleXmlDataEditor::LoadAllDataGroup(BundleCommon::UserVersionPath()).size());
    };
    bool finished = false;
    dl.BeginDownLoadAsset(&msgs, size, [&](bool) { finished = true; });
    RunUntil([&] { return finished; });
    ASSERT_TRUE(finished);
    ASSERT_EQ(recorded.size(), 12u);
    // Ten finished mebibytes do not yet cause a save, but the eleventh does, before its message is
    // sent. The twelfth entry is recorded only by the final save, after the last message.
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(recorded[i], 0u) << i;
    EXPECT_EQ(recorded[10], 11u);
    EXPECT_EQ(recorded[11], 11u);
    EXPECT_EQ(BundleXmlDataEditor::LoadAllDataGroup(BundleCommon::UserVersionPath()).size(), 12u);
    EXPECT_EQ(msgs.all.back().text, "正在下载补丁:12.00/12.00M");
    EXPECT_EQ(msgs.all.front().text, "正在下载补丁:1.00/12.00M");
}

// Four of six entries must fail, each differently: missing gets a 500, corrupt does not unpack,
// plain has a path without the _compress ending, and evil has a path that climbs out of the data
// folder. The two good ones are installed regardless.
TEST_F(Pipeline, FailedCorruptAndHostileEntriesAreRetriedAloneAndNothingEscapes) {
    auto configs = ContentServer::WriteBase(
        Base(), "t",
        {{"ok1", "one", "1"}, {"missing", "two", "1"}, {"corrupt", "three", "1"}, {"plain", "four", "1", -1, "/plain"},
         {"evil", "five", "1", -1, "/../../evil_compress"}, {"ok2", "six", "1"}});
    // Written after WriteBase, which would otherwise replace it with the proper file.
    Files::WriteText(Base() + "/corrupt_compress", "garbage");
    server.Fail("/AssetUpdate1.0.0/WindowsPlayer/missing_compress", 500);
    auto size = std::make_shared<DownloadAssetSizeCaculate>(configs, true, "t");
    AssetDownload dl;
    Messages msgs;
    bool finished = false;
    dl.BeginDownLoadAsset(&msgs, size, [&](bool) { finished = true; });
    RunUntil([&] { return msgs.Count(UpdateAssetMsgType::DownLoadAssetFailed) > 0; });
    // One message stands for the whole batch, not one for each failed entry.
    ASSERT_EQ(msgs.Count(UpdateAssetMsgType::DownLoadAssetFailed), 1);
    EXPECT_FALSE(finished);
    EXPECT_EQ(dl.DownLoadErrorVersionDataConfig.size(), 4u);
    EXPECT_FALSE(Files::Exists(Application::persistentDataPath + "/corrupt"));
    EXPECT_FALSE(Files::Exists(data / "evil"));
    EXPECT_FALSE(Files::Exists(serverRoot / "evil"));
    auto recorded = Names(BundleXmlDataEditor::LoadAllDataGroup(BundleCommon::UserVersionPath()));
    std::sort(recorded.begin(), recorded.end());  // completions arrive in any order
    EXPECT_EQ(recorded, (std::vector<std::string>{"ok1", "ok2"}));  // installed entries are kept
    // With no token stored, the next start compares again and finds what is still missing.
    EXPECT_FALSE(Files::Exists(BundleCommon::UserVersionMd5FilePath()));

    // The server is mended for two of them; the retry fetches exactly the failed entries.
    server.Fail("/AssetUpdate1.0.0/WindowsPlayer/missing_compress", 0);
    // Publishes corrupt again, replacing the garbage written above.
    ContentServer::WriteBase(Base(), "t", {{"corrupt", "three", "1"}});
    server.ResetCounts();
    msgs.LastRetry()();
    // The retry cannot complete, as plain and evil fail again, so the wait normally ends on the
    // second failure message.
    RunUntil([&] { return msgs.Count(UpdateAssetMsgType::DownLoadAssetFailed) > 1 || finished; });
    EXPECT_EQ(server.RequestsContaining("ok1"), 0);
    EXPECT_EQ(server.RequestsContaining("missing"), 1);
    EXPECT_EQ(server.RequestsContaining("corrupt"), 1);
    EXPECT_EQ(dl.DownLoadErrorVersionDataConfig.size(), 2u);  // plain and evil stay refused
    EXPECT_EQ(Files::ReadText(Application::persistentDataPath + "/missing").value_or(""), "two");
    EXPECT_EQ(Files::ReadText(Application::persistentDataPath + "/corrupt").value_or(""), "three");
}

TEST_F(Pipeline, EmptyListFinishesAtOnceAndPackageTexts) {
    auto size = std::make_shared<DownloadAssetSizeCaculate>(std::vector<BundleDataConfig>{}, true, "tokE");
    AssetDownload dl;
    Messages msgs;
    bool finished = false;
    dl.BeginDownLoadAsset(&msgs, size, [&](bool) { finished = true; });
    // True without a single frame, so the finish callback ran inside BeginDownLoadAsset. The token
    // is stored even though there was nothing to fetch.
    EXPECT_TRUE(finished);
    EXPECT_TRUE(msgs.all.empty());
    EXPECT_EQ(Files::ReadText(BundleCommon::UserVersionMd5FilePath()).value_or(""), "tokE");

    // From the package: the unpack text with a one-decimal percentage.
    Application::streamingAssetsPath = serverRoot / "pkg";
    auto configs = ContentServer::WriteBase(serverRoot / "pkg", "p",
                                            {{"x", "x", "1", 300 << 10}, {"y", "y", "1", 900 << 10}, {"z", "z", "1", 800 << 10}});
    // The false marks the package as the source and must reach the finish callback, which is why
    // finished is set from its negation.
    auto pkgSize = std::make_shared<DownloadAssetSizeCaculate>(configs, false, "p");
    finished = false;
    dl.BeginDownLoadAsset(&msgs, pkgSize, [&](bool remote) { finished = !remote; });
    RunUntil([&] { return finished; });
    ASSERT_TRUE(finished);
    // The empty run left msgs without entries, so these three all belong to the package run.
    ASSERT_EQ(msgs.all.size(), 3u);
    EXPECT_EQ(msgs.all[0].text, "正在解压资源，解压过程不消耗流量(40.0%)");  // z first: 800 of 2000 KiB
    EXPECT_EQ(msgs.all[2].text, "正在解压资源，解压过程不消耗流量(100.0%)");
    // 300 + 900 + 800 = 2000 KiB, and 2000 / 1024 = 1.953, shown with two decimals.
    EXPECT_EQ(pkgSize->AllFileSize(), "1.95");
}

TEST_F(Pipeline, DownloadsFinishingAfterTheirOwnerIsGoneDoNothing) {
    ContentServer::WriteBase(Base(), "tok", {{"a", "A", "1"}});
    // The delay keeps the answer on its way while the object that asked for it is destroyed.
    server.SetDelayMs(100);
    Messages msgs;
    auto cmp = std::make_unique<AssetVersionCompare>();
    bool finished = false;
    cmp->BeginCompare(&msgs, true, [&](bool, bool, const std::vector<BundleDataConfig>&, const std::string&) { finished = true; });
    // Messages sent by BeginCompare itself are allowed; from here on the count must not change.
    size_t before = msgs.all.size();
    cmp.reset();  // the update screen went away mid-download
    auto check = std::make_unique<GetBundleUrl>();
    check->CompareNewVersion([&](bool) { finished = true; }, &msgs, true);
    check.reset();
    // Waits until no request or runtime task is left, so that late answers really had their chance
    // to call back. 400 frames take at least 0.2 s, twice the server's delay.
    RunUntil([&] { return engine::WebRequest::RunningCount() == 0 && engine::Runtime::Get().TaskCount() == 0; }, 400);
    EXPECT_FALSE(finished);
    EXPECT_EQ(msgs.all.size(), before);
}
