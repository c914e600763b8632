/*
 * Runs the complete update screen from its JSON template: package installation, upgrade notice,
 * comparison, question and download, ending in the finish callback, a quit request or the frame
 * limit. Update creates the screen, starts the check and steps frames while it records label texts
 * and answers questions by pressing a panel button. Tests then compare those records with the
 * installed files and the server's requests. Runs within one test share the data folder and the
 * preferences, so a second run behaves like a restart.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "AssetUpdate/AssetUpdateUI.h"
#include "AssetUpdate/BundleCommon.h"
#include "ContentServer.h"
#include "TempFolder.h"
#include "bundles/AssetBundleLoad.h"
#include "engine/Application.h"
#include "engine/BuiltInResources.h"
#include "engine/Files.h"
#include "engine/PreferenceStore.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/ui/RegisterComponents.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

using namespace Bundle;
using engine::Application;
namespace Files = engine::Files;

namespace {
// The sample app's update screen template, driven against a loopback server and a package
// content folder.
class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Runtime::Reset();
        Application::ResetSettings();
        BundleCommon::ResetForTests();
        AssetBundleLoad::ResetForTests();
        // Component types must be registered before Update instantiates the template that uses
        // them.
        engine::ui::RegisterComponents();
        RegisterUpdateComponents();
        Files::CreateDirectories(builtIn / "GameResData");
        Files::CreateDirectories(builtIn / "CommonPrefab");
        Files::WriteText(builtIn / "AppID.txt", "1");
        Files::WriteText(builtIn / "GameResData/GameResDataBase_AppID1.json", nlohmann::json{{"AppGameID", 1}}.dump());
        // The sample's own template is copied into the temporary package folder, so the test
        // depends on its node names, such as Text_Progress and MsgPanel.
        auto tmpl = Files::ReadText(std::string(LOBBY_SOURCE_DIR) + "/samples/lobby/BuiltIn/CommonPrefab/AssetUpdateUI.json");
        Files::WriteText(builtIn / "CommonPrefab/AssetUpdateUI.json", *tmpl);
        Application::builtInPath = builtIn.Path().string();
        Application::persistentDataPath = data / "data";
        Application::streamingAssetsPath = serverRoot / "package";
        Files::CreateDirectories(Application::persistentDataPath);
        // Preferences and templates may still be cached from another test's folders, so both are
        // dropped after the paths have changed.
        engine::PreferenceStore::Unload();
        engine::BuiltInResources::ClearCache();
        Application::urlOpener = "";
    }
    void TearDown() override {
        AssetBundleLoad::ResetForTests();
        engine::Runtime::Reset();
        BundleCommon::ResetForTests();
        Application::ResetSettings();
    }
    std::string ServerBase() const { return server.Root() + "/AssetUpdate1.0.0/WindowsPlayer"; }

    // Record of one run: labels holds each change of the progress text, questions the text of each
    // panel shown.
    struct Run {
        engine::Node* node = nullptr;
        AssetUpdateUI* ui = nullptr;
        bool finished = false;
        std::vector<std::string> labels;
        std::vector<std::string> questions;
    };
    // Runs the update; every question gets `answer` (by clicking the panel's button).
    void Update(Run& r, bool showTips, bool answer, int maxFrames = 3000) {
        r.node = engine::Instantiate(*engine::BuiltInResources::LoadTemplate("CommonPrefab/AssetUpdateUI"));
        r.ui = r.node->GetComponent<AssetUpdateUI>();
        auto* label = r.node->FindDescendant("Text_Progress")->GetComponent<engine::ui::Text>();
        auto* panelNode = r.node->FindDescendant("MsgPanel");
        r.ui->BeginCheckAsset(showTips, server.BaseUrl(), [&r] { r.finished = true; });
        // A quit request ends the loop as well, since the finish callback does not come after a
        // cancelled question.
        for (int i = 0; i < maxFrames && !r.finished && !Application::quitRequested; ++i) {
            engine::Runtime::Get().Frame(0.02f);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            // Sampled once a frame and stored only when it differs from the last entry; a text
            // replaced within the same frame goes unseen.
            if (r.labels.empty() || r.labels.back() != label->text()) r.labels.push_back(label->text());
            if (panelNode->activeSelf()) {
                auto* panel = panelNode->GetComponent<AssetUpdateMsgPanel>();
                r.questions.push_back(panel->TipsText->text());
                (answer ? panel->ConfirmBtn : panel->CancelBtn)->GetComponent<engine::ui::Button>()->Press();
                // Pressing either button must close the panel at once, or the next frame would
                // record and answer the same question again.
                EXPECT_FALSE(panelNode->activeSelf());
            }
        }
    }
    // Looks for a fragment because progress texts contain changing numbers.
    bool Saw(const Run& r, const std::string& fragment) {
        for (auto& l : r.labels)
            if (l.find(fragment) != std::string::npos) return true;
        return false;
    }
    TempFolder builtIn, data, serverRoot;
    ContentServer server{serverRoot.Path().string()};
};
} // namespace

// No installed version is stored yet, so the package goes first and leaves a and b with digest 1.
// Against the server, a has changed and c is new while b matches, so the question names 2 + 3 =
// 5.00M.
TEST_F(Screen, FirstStartInstallsPackageThenAsksBeforeServerFetch) {
    ContentServer::WriteBase(serverRoot / "package", "pkg1", {{"a", "A", "1", 1 << 20}, {"b", "B", "1"}});
    ContentServer::WriteBase(ServerBase(), "srv1", {{"a", "A2", "2", 2 << 20}, {"b", "B", "1"}, {"c", "C", "1", 3 << 20}});
    Run r;
    Update(r, true, true);
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(Saw(r, "正在解压资源，解压过程不消耗流量("));  // the package pass, without a question
    EXPECT_TRUE(Saw(r, "正在获取更新资源地址"));
    ASSERT_EQ(r.questions.size(), 1u);
    EXPECT_EQ(r.questions[0], "需要更新5.00M资源，是否更新？");
    EXPECT_EQ(r.labels.back(), "资源加载完毕");
    // The stored version marks the package as installed; the second run below skips the package
    // pass because of it.
    EXPECT_EQ(engine::PreferenceStore::GetString(AssetUpdateMgr::TempAssetCompareTag, ""), "1.0.0");
    EXPECT_EQ(Files::ReadText(Application::persistentDataPath + "/a").value_or(""), "A2");
    EXPECT_EQ(Files::ReadText(Application::persistentDataPath + "/c").value_or(""), "C");
    EXPECT_EQ(Files::ReadText(BundleCommon::UserVersionMd5FilePath()).value_or(""), "srv1");
    EXPECT_TRUE(AssetBundleLoad::Instance().mBundleDependsLoad != nullptr);  // the index was reloaded

    // Started again with nothing changed: no package pass, no question, nothing fetched.
    server.ResetCounts();
    Run again;
    // The local token is now srv1, equal to the server's, so neither the version list nor any
    // content may be requested.
    Update(again, true, true);
    EXPECT_TRUE(again.finished);
    EXPECT_TRUE(again.questions.empty());
    EXPECT_FALSE(Saw(again, "正在解压资源"));
    EXPECT_EQ(server.RequestsContaining("_compress"), 0);
    EXPECT_EQ(server.RequestsContaining("_Compress"), 0);
}

TEST_F(Screen, NoQuestionOnLanAndCancelQuits) {
    engine::PreferenceStore::SetString(AssetUpdateMgr::TempAssetCompareTag, "1.0.0");  // package installed
    ContentServer::WriteBase(ServerBase(), "srv", {{"a", "A", "1", 1 << 20}});
    Run lan;
    // Questions are off and the prepared answer is cancel, so a question asked by mistake would
    // end this run in a quit instead of a finish.
    Update(lan, false, false);
    EXPECT_TRUE(lan.finished);
    EXPECT_TRUE(lan.questions.empty());

    // A new token and digest make a outdated again, so the second run has something to ask about.
    ContentServer::WriteBase(ServerBase(), "srv2", {{"a", "A3", "3", 1 << 20}});
    Run asked;
    Update(asked, true, false);
    EXPECT_FALSE(asked.finished);
    EXPECT_TRUE(Application::quitRequested);
    ASSERT_EQ(asked.questions.size(), 1u);
    // The old token stays after a cancel, so the next start sees the difference again.
    EXPECT_EQ(Files::ReadText(BundleCommon::UserVersionMd5FilePath()).value_or(""), "srv");  // nothing recorded
}

TEST_F(Screen, UpgradeNoticeStopsAtItsQuestionAndUnknownKindsChangeNothing) {
    engine::PreferenceStore::SetString(AssetUpdateMgr::TempAssetCompareTag, "1.0.0");
    ContentServer::WriteBase(ServerBase(), "srv", {{"a", "A", "1"}});
    // Published beside the token file, in the folder the update address leads to.
    Files::WriteText(ServerBase() + "/NewVersionFile.txt", R"({"Url": "https://example.org/new.apk", "Tips": "请下载新版本"})");
    Run r;
    // Confirming opens the address but neither finishes nor quits, so this run uses up its frames;
    // 400 keep it short.
    Update(r, true, true, 400);
    EXPECT_FALSE(r.finished);
    ASSERT_EQ(r.questions.size(), 1u);
    EXPECT_EQ(r.questions[0], "请下载新版本");
    EXPECT_EQ(Application::openedUrls, (std::vector<std::string>{"https://example.org/new.apk"}));
    EXPECT_EQ(server.RequestsContaining("VersionMd5File"), 0);  // the update stopped at the notice

    auto* label = r.node->FindDescendant("Text_Progress")->GetComponent<engine::ui::Text>();
    std::string before = label->text();
    // 7 stands for a message kind the screen does not handle; neither its text nor its progress
    // may reach the label.
    r.ui->UpdateShowInfo(static_cast<UpdateAssetMsgType>(7), "ignored", 0.5f, {});
    EXPECT_EQ(label->text(), before);
}
