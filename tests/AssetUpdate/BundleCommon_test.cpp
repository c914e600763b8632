/*
 * Exercises the BundleCommon functions against a temporary folder that takes the place of the
 * built-in resources. Tests that need a record write an id file and the record named by that id,
 * and BundleCommon finds both through Application::builtInPath. The settings and the loaded record
 * are static state shared by the whole process, so the fixture resets them around each test, and a
 * test that swaps the record midway has to reset again.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AssetUpdate/BundleCommon.h"
#include "TempFolder.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/HostError.h"

using namespace Bundle;
using engine::Application;
using engine::Files::WriteText;

namespace {
// A built-in folder holding "AppID" and the record for it.
class RecordFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Application::ResetSettings();
        // The loaded record is cached, so without this a test could see the record of the one
        // before it.
        BundleCommon::ResetForTests();
        engine::Files::CreateDirectories(dir / "GameResData");
        Application::builtInPath = dir.Path().string();
    }
    void TearDown() override {
        BundleCommon::ResetForTests();
        Application::ResetSettings();
    }
    // The id is part of the record's file name: "7" gives GameResDataBase_AppID7.json. It is
    // separate from the AppGameID inside the record, and the two may differ.
    void Write(const std::string& appId, const nlohmann::json& record) {
        WriteText(dir / "AppID.txt", appId);
        WriteText(dir / ("GameResData/GameResDataBase_AppID" + appId + ".json"), record.dump());
    }
    TempFolder dir;
};
} // namespace

TEST_F(RecordFixture, LoadsRecordNamedByAppIdWithDefaultsForAbsentFields) {
    // The time-out and the message texts are left out, so the values expected for them below are
    // defaults.
    Write("7", {{"AppGameID", 7}, {"OutServerUrl", "http://h/res/"}, {"SubGameGroup", {{{"subGameRes", "G"}, {"Version", 2}}}}});
    const auto& r = BundleCommon::LoadGameResData();
    EXPECT_EQ(r.AppGameID, 7);
    EXPECT_EQ(r.OutServerUrl, "http://h/res/");
    EXPECT_FLOAT_EQ(r.DownLoadDataTimeOut, 30.0f);
    EXPECT_EQ(r.mUpdateMsgData.SizeTips, "需要更新{0}M资源，是否更新？");
    EXPECT_EQ(r.mUpdateMsgData.DownLoadFileTips, "正在下载补丁:{0}/{1}M");
    ASSERT_EQ(r.SubGameGroup.size(), 1u);
    EXPECT_EQ(r.SubGameGroup[0].Version, 2);
    EXPECT_EQ(&BundleCommon::LoadGameResData(), &r);  // cached
}

TEST_F(RecordFixture, MissingAppIdOrRecordNamesTheResource) {
    try {
        BundleCommon::LoadGameResData();
        FAIL();
    } catch (const engine::HostError& e) {
        EXPECT_NE(std::string(e.what()).find("\"AppID\""), std::string::npos);
    }
    // The same call now gets one step further: the id is found, its record is not. No reset lies
    // between the two calls, so a failed load must not be remembered.
    WriteText(dir / "AppID.txt", "9");
    try {
        BundleCommon::LoadGameResData();
        FAIL();
    } catch (const engine::HostError& e) {
        EXPECT_NE(std::string(e.what()).find("GameResData/GameResDataBase_AppID9"), std::string::npos);
    }
}

TEST_F(RecordFixture, RemoteUrlJoinsWithoutSeparatorAndNamesThePlatform) {
    Write("1", {{"AppGameID", 1}});
    Application::version = "1.0.3";
    struct Case { engine::RuntimePlatform p; const char* server; const char* expected; };
    // The server address is joined as it stands, so a missing closing slash gives
    // "resAssetUpdate1.0.3". The Windows editor and the Linux player share the WindowsPlayer
    // folder.
    for (Case c : {Case{engine::RuntimePlatform::Android, "http://h/res/", "http://h/res/AssetUpdate1.0.3/Android"},
                   Case{engine::RuntimePlatform::Android, "http://h/res", "http://h/resAssetUpdate1.0.3/Android"},
                   Case{engine::RuntimePlatform::IPhonePlayer, "x/", "x/AssetUpdate1.0.3/IPhonePlayer"},
                   Case{engine::RuntimePlatform::WindowsEditor, "x/", "x/AssetUpdate1.0.3/WindowsPlayer"},
                   Case{engine::RuntimePlatform::LinuxPlayer, "x/", "x/AssetUpdate1.0.3/WindowsPlayer"}}) {
        Application::platform = c.p;
        BundleCommon::Init(c.server);
        EXPECT_EQ(BundleCommon::RemoteUrl(), c.expected);
    }
    Application::persistentDataPath = "/data";
    EXPECT_EQ(BundleCommon::UserVersionPath(), "/data/VersionConfig.Cfg");
    EXPECT_EQ(BundleCommon::UserVersionMd5FilePath(), "/data/VersionMd5File.txt");
}

TEST_F(RecordFixture, RandomUrlRoundsHalfToEvenAndPackageUrls) {
    EXPECT_EQ(BundleCommon::GetRandomUrl(false), "");
    std::string q = BundleCommon::GetRandomUrl(true);
    ASSERT_EQ(q.size(), 11u);
    EXPECT_EQ(q[0], '?');
    EXPECT_EQ(q.find_first_not_of("0123456789", 1), std::string::npos);
    struct Case { double now; const char* expected; };
    // A tie goes to the even neighbour: 1700000000.5 falls to 1700000000, while 1700000001.5 rises
    // to 1700000002. Halves are exact in a double, so these are true ties.
    for (Case c : {Case{1700000000.5, "?1700000000"}, Case{1700000001.5, "?1700000002"}, Case{1700000000.49, "?1700000000"},
                   Case{1700000000.51, "?1700000001"}}) {
        BundleCommon::NowSeconds = [] { return 0.0; };
        // Static, so that the lambda can read it without a capture and it outlives the loop.
        static double now;
        now = c.now;
        BundleCommon::NowSeconds = [] { return now; };
        EXPECT_EQ(BundleCommon::GetRandomUrl(true), c.expected);
    }
    Application::platform = engine::RuntimePlatform::WindowsEditor;
    EXPECT_EQ(BundleCommon::TranslationLocalWwwUrl("C:/a"), "File://C:/a");
    Application::platform = engine::RuntimePlatform::Android;
    EXPECT_EQ(BundleCommon::TranslationLocalWwwUrl("jar:file:///a"), "jar:file:///a");
}

TEST_F(RecordFixture, SubGameFoldersRedirectByFirstMatchingVersionedPrefix) {
    // Order matters: "Game1" is also a prefix of "Game101" and the first match wins, so Game101
    // has to come first to get its own _V3 folder. Version 0 leaves a path as it is.
    Write("1", {{"AppGameID", 1},
                {"SubGameGroup",
                 {{{"subGameRes", "Zentrik/GameResources/Game101"}, {"Version", 3}},
                  {{"subGameRes", "Zentrik/GameResources/Game1"}, {"Version", 5}},
                  {{"subGameRes", "Zentrik/GameResources/Game2"}, {"Version", 0}}}}});
    auto map = BundleCommon::GetCurrentGameResPath();
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0].second, "SubVersion/Zentrik/GameResources/Game101_V3");
    EXPECT_EQ(map[2].second, "Zentrik/GameResources/Game2");
    struct Case { const char* in; const char* out; };
    for (Case c : {Case{"Zentrik/GameResources/Game101/Lua/Main", "SubVersion/Zentrik/GameResources/Game101_V3/Lua/Main"},
                   Case{"Zentrik/GameResources/Game1/x", "SubVersion/Zentrik/GameResources/Game1_V5/x"},
                   Case{"Zentrik/GameResources/Game2/x", "Zentrik/GameResources/Game2/x"},
                   Case{"Other/y", "Other/y"}}) {
        EXPECT_EQ(BundleCommon::SwithGameResPath(c.in), c.out) << c.in;
    }
    // The first versioned folder in record order wins even when a later one also matches.
    EXPECT_EQ(BundleCommon::SwithGameResPath("Zentrik/GameResources/Game1010"), "SubVersion/Zentrik/GameResources/Game101_V30");
}

TEST_F(RecordFixture, PackagingRuleByNameTags) {
    Write("1", {{"AppGameID", 3}, {"IncludeGameID", {12, 40}}});
    struct Case { const char* path; bool belongs; };
    // A gameid tag counts when its number is in IncludeGameID, an appid tag when it equals
    // AppGameID, and an untagged name belongs. With both tags gameid decides: appid4_gameid40
    // belongs although AppGameID is 3, and gameid13_appid3 does not.
    for (Case c : {Case{"Assets/UI/Panel_GameID12.png", true}, Case{"Assets/UI/Panel_GameID13.png", false},
                   Case{"icon_appid3.png", true}, Case{"icon_appid4.png", false}, Case{"bg.png", true},
                   Case{"x_appid4_gameid40.prefab", true}, Case{"x_gameid13_appid3.prefab", false},
                   Case{"dir.v2/name_gameid40.tar.gz", false}}) {
        EXPECT_EQ(BundleCommon::IsPackage(c.path), c.belongs) << c.path;
    }
}

TEST_F(RecordFixture, ScramblingUsesLowEightBitsAndIsItsOwnInverse) {
    Write("1", {{"AppGameID", 0x1234}});
    // Each byte is XORed with 0x34, the low byte of 0x1234: 0xff gives 0xcb and 0x34 gives 0x00. A
    // second pass restores the input.
    engine::Bytes a{0x00, 0xff, 0x34, 0x10}, orig = a;
    BundleCommon::BCutEncrypt(a);
    EXPECT_EQ(a, (engine::Bytes{0x34, 0xcb, 0x00, 0x24}));
    BundleCommon::BCutEncrypt(a);
    EXPECT_EQ(a, orig);
    // Drops the cached record so that the new id is read; the low byte of 0x5634 is 0x34 too,
    // hence the same result.
    BundleCommon::ResetForTests();
    Write("1", {{"AppGameID", 0x5634}});
    engine::Bytes b = orig;
    BundleCommon::BCutEncrypt(b);
    EXPECT_EQ(b, (engine::Bytes{0x34, 0xcb, 0x00, 0x24}));
    engine::Bytes empty;
    BundleCommon::BCutEncrypt(empty);
    EXPECT_TRUE(empty.empty());
}

TEST_F(RecordFixture, AllFilesLevelByLevelWithExtensionFilter) {
    TempFolder tree;
    engine::Files::CreateDirectories(tree / "a/b");
    WriteText(tree / "top.png", "");
    WriteText(tree / "a/mid.png", "");
    // Differs from mid.png in letter case alone: the filter passes it over, and the count of five
    // below needs a file system that tells the two apart.
    WriteText(tree / "a/mid.PNG", "");
    WriteText(tree / "a/b/deep.png", "");
    WriteText(tree / "a/b/deep.txt", "");
    auto files = BundleCommon::GetAllFileByDir(tree.Path().string(), ".png");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], tree / "top.png");
    EXPECT_EQ(files[1], tree / "a/mid.png");
    EXPECT_EQ(files[2], tree / "a/b/deep.png");
    EXPECT_EQ(BundleCommon::GetAllFileByDir(tree.Path().string()).size(), 5u);
}
