/*
 * Exercises text and byte downloads, packaged-file reads and the upgrade-notice check, mostly
 * against a loopback HTTP server. Each test gets its own folder and server; SetUp writes a small
 * configuration into the folder and points the application at it. A test starts a request, then
 * steps the engine runtime by hand until a callback has changed one of its local variables. The
 * runtime, Application settings and BundleCommon are process-wide state, so they are reset both
 * before and after each test.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "AssetUpdate/BundleCommon.h"
#include "AssetUpdate/Downloaders.h"
#include "AssetUpdate/GetBundleUrl.h"
#include "TempFolder.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

using namespace Bundle;
using engine::Application;

namespace {
// A loopback server on its own thread, with a few routes the tests need.
class Server {
public:
    // All routes are registered before the listening thread starts, and the constructor returns
    // only once the server reports that it is running, so a test can send its first request
    // straight away.
    Server() {
        srv.Get("/text", [](const httplib::Request&, httplib::Response& r) { r.set_content("hello", "text/plain"); });
        srv.Get("/empty", [](const httplib::Request&, httplib::Response& r) { r.set_content("", "text/plain"); });
        // 1500 ms is far beyond the 0.6 s game-time limit, which RunUntil's frames reach after
        // roughly 240 ms of real time (12 frames of 20 ms).
        srv.Get("/slow", [](const httplib::Request&, httplib::Response& r) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            r.set_content("late", "text/plain");
        });
        // httplib matches this path as a regular expression, hence the escaped dots. An empty
        // notice turns into a 404, so the tests can play a server that has published none.
        srv.Get(R"(/base/AssetUpdate1\.0\.0/WindowsPlayer/NewVersionFile\.txt)",
                [this](const httplib::Request&, httplib::Response& r) {
                    if (notice.empty()) r.status = 404;
                    else r.set_content(notice, "text/plain");
                });
        srv.set_keep_alive_max_count(1);  // no idle connections to wait for at shutdown
        // Binding happens here, not in the thread, so the port is known before Url can be asked
        // for it. The system picks a free one, which keeps parallel test processes from colliding.
        port = srv.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { srv.listen_after_bind(); });
        while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        // stop() makes listen_after_bind return; without it the join below would wait forever.
        srv.stop();
        thread.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    httplib::Server srv;
    std::string notice;
    int port = 0;
    std::thread thread;
};

class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Runtime::Reset();
        Application::ResetSettings();
        BundleCommon::ResetForTests();
        engine::Files::CreateDirectories(dir / "GameResData");
        engine::Files::WriteText(dir / "AppID.txt", "1");
        // The 1 in AppID.txt matches the suffix of this file's name. DownLoadDataTimeOut is the
        // limit in seconds of game time.
        engine::Files::WriteText(dir / "GameResData/GameResDataBase_AppID1.json",
                                 nlohmann::json{{"AppGameID", 1}, {"DownLoadDataTimeOut", 0.6}}.dump());
        Application::builtInPath = dir.Path().string();
    }
    void TearDown() override {
        engine::Runtime::Reset();
        BundleCommon::ResetForTests();
        Application::ResetSettings();
    }
    // Frames of 0.05 s of game time and 20 ms of real time each: the 0.6 s limit lasts 12 frames,
    // time enough for a loopback answer even on a busy machine, and ends long before the slow one.
    template <class Pred>
    void RunUntil(Pred done, int maxFrames = 400) {
        // The condition is tested before each frame, so one that already holds costs no frame.
        // Running out of frames is not reported; the caller has to assert the outcome itself.
        for (int i = 0; i < maxFrames && !done(); ++i) {
            engine::Runtime::Get().Frame(0.05f);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    TempFolder dir;
    Server server;
};
} // namespace

TEST_F(Downloads, TextSucceedsFailsOnTimeLimitAndCallsBackOnce) {
    struct Case { const char* path; bool ok; const char* body; };
    for (Case c : {Case{"/text", true, "hello"}, Case{"/missing", false, ""}, Case{"/slow", false, ""}}) {
        int calls = 0;
        // Both results start at values the callback must overwrite: the opposite flag and a text
        // no route returns.
        bool ok = !c.ok;
        std::string body = "unset";
        std::vector<float> progress;
        DownLoadTextWWWFile(server.Url(c.path), [&](bool s, const std::string& b) { ++calls, ok = s, body = b; },
                            [&](float p) { progress.push_back(p); });
        RunUntil([&] { return calls > 0; });
        // A second callback would show up in these extra frames and make the count 2.
        for (int i = 0; i < 5; ++i) engine::Runtime::Get().Frame(0.05f);
        EXPECT_EQ(calls, 1) << c.path;
        EXPECT_EQ(ok, c.ok) << c.path;
        EXPECT_EQ(body, c.body) << c.path;
        EXPECT_FALSE(progress.empty()) << c.path;
    }
}

// For byte downloads the time limit ends only the progress reports: the slow body still arrives
// and counts as a success, whereas the text download above fails on the same route.
TEST_F(Downloads, BytesOutlastTheTimeLimitProgressStops) {
    bool done = false, ok = false;
    std::optional<engine::Bytes> body;
    int reportsAtLimit = -1;
    std::vector<float> progress;
    BundleDownLoadDate(server.Url("/slow"), [&](bool s, const std::optional<engine::Bytes>& b) { done = true, ok = s, body = b; },
                       [&](float p) { progress.push_back(p); });
    RunUntil([&] {
        // Sampled once, at the first check past 0.8 s, about four frames after the 0.6 s limit.
        // The final count must equal this sample.
        if (engine::Runtime::Get().time.time > 0.8 && reportsAtLimit < 0) reportsAtLimit = int(progress.size());
        return done;
    });
    ASSERT_TRUE(done);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(body);
    EXPECT_EQ(std::string(body->begin(), body->end()), "late");
    EXPECT_EQ(int(progress.size()), reportsAtLimit);  // no reports after the limit
    // 0.6 s at 0.05 s a frame gives 12 reports; two more are tolerated.
    EXPECT_LE(progress.size(), 14u);

    bool failed = false;
    // A failure must bring no value at all, not an empty byte array.
    BundleDownLoadDate(server.Url("/missing"), [&](bool s, const std::optional<engine::Bytes>& b) { failed = !s && !b; });
    RunUntil([&] { return failed; });
    EXPECT_TRUE(failed);
}

TEST_F(Downloads, IosReadsPackagedFilesAfterOneFrame) {
    Application::platform = engine::RuntimePlatform::IPhonePlayer;
    engine::Files::WriteText(dir / "VersionMd5File.txt", "token");
    EXPECT_TRUE(IsIOSCopyFile(dir / "VersionMd5File.txt"));
    EXPECT_FALSE(IsIOSCopyFile("http://x/y"));
    EXPECT_TRUE(IsIOSCopyFile("HTTP://x/y"));  // the prefixes are case-sensitive
    std::string text;
    bool textOk = false, bytesCalled = false, bytesOk = true;
    DownLoadTextWWWFile(dir / "VersionMd5File.txt", [&](bool s, const std::string& b) { textOk = s, text = b; });
    BundleDownLoadDate(dir / "missing.bin", [&](bool s, const std::optional<engine::Bytes>& b) {
        bytesCalled = true;
        // Stays false only if the callback reports failure and also passes no bytes.
        bytesOk = s || b.has_value();
    });
    EXPECT_FALSE(textOk);  // not inside the constructor
    engine::Runtime::Get().Frame(0.05f);
    EXPECT_TRUE(textOk);
    EXPECT_EQ(text, "token");
    EXPECT_TRUE(bytesCalled);
    EXPECT_FALSE(bytesOk);
    Application::platform = engine::RuntimePlatform::Android;
    EXPECT_FALSE(IsIOSCopyFile(dir / "VersionMd5File.txt"));
}

namespace {
// Joins the whole log history, one message a line, for printing when an expectation fails.
std::string LogTail() {
    std::string out;
    for (auto& e : engine::Log::History()) out += e.message + "\n";
    return out;
}
// Keeps type and text of every message but only the newest parameter, which therefore belongs to
// messages.back(). The using line keeps other inherited overloads visible, which the override
// would hide.
struct Recorder : UpdateProgressReporter {
    std::vector<std::pair<UpdateAssetMsgType, std::string>> messages;
    std::any lastParam;
    using UpdateProgressReporter::UpdateProgress;
    void UpdateProgress(UpdateAssetMsgType t, const std::string& text, float, const std::any& param) override {
        messages.emplace_back(t, text);
        lastParam = param;
    }
};
} // namespace

TEST_F(Downloads, UpgradeNoticeStopsTheUpdateOrLetsItGoOn) {
    // 30 s would take 600 frames of 0.05 s, more than the 400 RunUntil allows, so the time limit
    // cannot decide a case here.
    engine::Files::WriteText(dir / "GameResData/GameResDataBase_AppID1.json",
                             nlohmann::json{{"AppGameID", 1}, {"DownLoadDataTimeOut", 30}}.dump());
    BundleCommon::ResetForTests();
    Application::urlOpener = "";  // record the URL instead of starting a browser
    Application::platform = engine::RuntimePlatform::WindowsPlayer;
    struct Case { const char* notice; bool goesOn; };
    for (Case c : {Case{"", true}, Case{"{not json", true}, Case{R"({"Tips":"x"})", true},
                   Case{R"({"Url":"https://store.example/app","Tips":"请更新"})", false}}) {
        server.notice = c.notice;
        BundleCommon::Init(server.Url("/base/"));
        Recorder parent;
        GetBundleUrl check;
        int finished = 0;
        bool remoteFlag = false;
        check.CompareNewVersion([&](bool isRemote) { ++finished, remoteFlag = isRemote; }, &parent, true);
        // Either outcome ends the wait. A notice that stops the update never calls the finish
        // callback, so waiting for that alone would use up all frames.
        RunUntil([&] { return finished > 0 || (!parent.messages.empty() && parent.messages.back().first == UpdateAssetMsgType::UpdateMsgBox); });
        EXPECT_EQ(finished, c.goesOn ? 1 : 0) << c.notice << "\n" << LogTail();
        if (c.goesOn) {
            EXPECT_TRUE(remoteFlag);
            continue;
        }
        ASSERT_EQ(parent.messages.back().second, "请更新") << LogTail();
        // The message box carries its two button actions as its parameter: the first opens the
        // address, the second quits. any_cast throws unless the stored type is exactly this
        // vector.
        auto actions = std::any_cast<std::vector<VoidActionCallBack>>(parent.lastParam);
        ASSERT_EQ(actions.size(), 2u);
        actions[0]();
        EXPECT_EQ(Application::openedUrls.back(), "https://store.example/app");
        actions[1]();
        EXPECT_TRUE(Application::quitRequested);
        EXPECT_EQ(parent.messages.front().first, UpdateAssetMsgType::DownLoadAsset);
        EXPECT_EQ(parent.messages.front().second, "正在获取更新资源地址");
    }
}
