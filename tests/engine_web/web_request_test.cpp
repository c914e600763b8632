/*
 * Exercises WebRequest against a real loopback HTTP server, local files and unusable URLs,
 * checking bodies, status codes, error texts, progress, time limits and disposal. The server
 * answers on its own threads, while requests advance only as the test thread pumps them, directly
 * or through the engine's frame loop. Static settings are shared by all requests, so the HTTP
 * fixture saves them before each test and restores them afterwards. Tests that lower a limit do so
 * before creating the request it should govern.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/Component.h"
#include "engine/FrameTask.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/web/WebRequest.h"

using engine::WebRequest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Pumps like the frame loop does until the request is done; the cap only keeps a broken build
// from hanging the test run.
bool PumpUntilDone(const WebRequest& r, std::chrono::seconds cap = std::chrono::seconds(15)) {
    // A steady clock is used so that changes to the system time cannot stretch or shorten the cap.
    auto end = std::chrono::steady_clock::now() + cap;
    while (!r.IsDone() && std::chrono::steady_clock::now() < end) {
        WebRequest::PumpAll();
        std::this_thread::sleep_for(1ms);
    }
    return r.IsDone();
}

// A loopback HTTP server on its own thread.
class TestServer {
public:
    // Registers all routes before the listening thread starts, so no handler is added while
    // requests are being served. Returning only once the server runs lets a test connect straight
    // away.
    TestServer() {
        server_.Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        // The body is six bytes: a three-byte UTF-8 byte order mark, then "abc". The literal is
        // split because a, b and c are hex digits and would otherwise be read as part of the \xBF
        // escape.
        server_.Get("/bom", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("\xEF\xBB\xBF" "abc", "text/plain");
        });
        server_.Get("/fail500", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("server broke", "text/plain");
        });
        server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
        // Points an HTTP client at a local file, for the test that such a redirect is not
        // followed.
        server_.Get("/redirect-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        // Runs on a server thread while the test reads the results from its own, so the fields are
        // written under the mutex. The field value is stored after form decoding, the body as it
        // came over the wire.
        server_.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            lastBody_ = req.body;
            lastContentType_ = req.get_header_value("Content-Type");
            lastField_ = req.get_param_value("o_j_d_s");
            res.set_content("posted", "text/plain");
        });
        // 1 MiB in 16 slices, a little apart, so a pumping client sees it arrive piece by piece.
        server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kBigSize, "application/octet-stream",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // The pause spreads the 16 slices over at least 160 ms,
                                         // many times the client's 1 ms pumping interval.
                                         std::this_thread::sleep_for(10ms);
                                         size_t n = std::min<size_t>(kBigSize / 16, length);
                                         // Each 65536-byte slice repeats one letter: offset 0
                                         // gives 'a', offset 131072 gives 'c', and the last slice
                                         // is 'p'.
                                         std::string slice(n, char('a' + (offset / (kBigSize / 16)) % 26));
                                         return sink.write(slice.data(), slice.size());
                                     });
        });
        // Accepts the request and never answers until the test ends.
        server_.Get("/stall-headers", [this](const httplib::Request&, httplib::Response& res) {
            WaitReleased();
            res.set_content("late", "text/plain");
        });
        // Sends the headers and part of the body, then goes silent.
        server_.Get("/stall-body", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "text/plain", [this](size_t offset, size_t, httplib::DataSink& sink) {
                // The first call sends 100 of the 1000 promised bytes. The next call has a
                // non-zero offset and blocks until release, then returns false to end the response
                // early.
                if (offset == 0) return sink.write(std::string(100, 'x').data(), 100);
                WaitReleased();
                return false;
            });
        });
        // One byte every 20 ms for as long as the client listens.
        server_.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            // A million bytes at 20 ms each would take over five hours, so in practice this ends
            // only through the client or the release flag.
            res.set_content_provider(1000000, "text/plain", [this](size_t, size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(20ms);
                // A failed write is how the server learns that the client has closed its
                // connection.
                if (!sink.write("t", 1)) {
                    trickleClientGone_ = true;
                    return false;
                }
                return !Released();
            });
        });

        // One request per connection, so stopping never waits for an idle kept-alive client.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The port is already bound here, so port_ is final before the thread starts.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }

    // The order matters: stalled handlers must be released before the server is stopped. Otherwise
    // join() would wait on handlers that are still blocked in WaitReleased.
    ~TestServer() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int Port() const { return port_; }

    // These getters return copies, so the caller holds no reference into data guarded by the
    // mutex.
    std::string LastBody() { std::lock_guard l(mutex_); return lastBody_; }
    std::string LastContentType() { std::lock_guard l(mutex_); return lastContentType_; }
    std::string LastField() { std::lock_guard l(mutex_); return lastField_; }
    bool TrickleClientGone() const { return trickleClientGone_; }

    static constexpr size_t kBigSize = 1 << 20;

private:
    // The predicate covers a release that happened before the wait began, as well as spurious
    // wake-ups. The 60-second limit keeps a handler from blocking for good.
    void WaitReleased() {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, 60s, [this] { return released_; });
    }
    bool Released() { std::lock_guard l(mutex_); return released_; }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    std::string lastBody_, lastContentType_, lastField_;
    // Set by a handler without taking the mutex and polled by the test thread, hence atomic.
    std::atomic<bool> trickleClientGone_{false};
};

// Gives each test a fresh server and its own copy of the time limits to restore. GoogleTest runs
// TearDown even after a failed ASSERT, so a shortened limit does not leak into later tests.
class WebRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The loopback server writes to sockets the client may have closed.
        std::signal(SIGPIPE, SIG_IGN);
    }
    void SetUp() override {
        // TearDown restores by index, so this order must match: connect, low-speed time, whole
        // transfer.
        saved_ = {WebRequest::Settings::ConnectTimeoutSeconds, WebRequest::Settings::LowSpeedTimeSeconds,
                  WebRequest::Settings::MaxTimeSeconds};
        savedLimit_ = WebRequest::Settings::LowSpeedLimitBytesPerSecond;
    }
    void TearDown() override {
        WebRequest::Settings::ConnectTimeoutSeconds = saved_[0];
        WebRequest::Settings::LowSpeedTimeSeconds = saved_[1];
        WebRequest::Settings::MaxTimeSeconds = saved_[2];
        WebRequest::Settings::LowSpeedLimitBytesPerSecond = savedLimit_;
    }
    TestServer server_;
    std::array<double, 3> saved_{};
    long savedLimit_ = 0;
};

} // namespace

TEST_F(WebRequestTest, GetDeliversBodyAsTextAndBytes) {
    auto r = WebRequest::Get(server_.Url("/text"));
    EXPECT_FALSE(r->IsDone()) << "a request never completes inside its constructor";
    ASSERT_TRUE(PumpUntilDone(*r));
    EXPECT_EQ(r->Error(), "");
    EXPECT_EQ(r->ResponseCode(), 200);
    EXPECT_EQ(r->Text(), "hello");
    EXPECT_EQ(std::string(r->Bytes().begin(), r->Bytes().end()), "hello");
    EXPECT_FLOAT_EQ(r->Progress(), 1.0f);
    // A finished request must leave the running set even though the test still holds the object.
    EXPECT_EQ(WebRequest::RunningCount(), 0u);
}

TEST_F(WebRequestTest, TextDropsByteOrderMarkButBytesKeepIt) {
    auto r = WebRequest::Get(server_.Url("/bom"));
    ASSERT_TRUE(PumpUntilDone(*r));
    EXPECT_EQ(r->Text(), "abc");
    // Three bytes of mark plus three letters: Bytes() is the body exactly as received.
    EXPECT_EQ(r->Bytes().size(), 6u);
}

TEST_F(WebRequestTest, HttpErrorStatusIsAnErrorWithReadableBody) {
    struct Case { const char* path; long code; const char* error; };
    // The error text is built from the status code and its reason phrase, compared here in full.
    for (const Case& c : {Case{"/no-such-file", 404, "HTTP 404 Not Found"},
                          Case{"/fail500", 500, "HTTP 500 Internal Server Error"}}) {
        SCOPED_TRACE(c.path);
        auto r = WebRequest::Get(server_.Url(c.path));
        ASSERT_TRUE(PumpUntilDone(*r));
        EXPECT_EQ(r->ResponseCode(), c.code);
        EXPECT_EQ(r->Error(), c.error);
        EXPECT_LT(r->Progress(), 1.0f + 1e-6f);
    }
    // An error status still delivers its body, so callers can read the server's explanation.
    auto r = WebRequest::Get(server_.Url("/fail500"));
    ASSERT_TRUE(PumpUntilDone(*r));
    EXPECT_EQ(r->Text(), "server broke");
}

TEST_F(WebRequestTest, FollowsRedirectsOverHttpButNeverIntoLocalFiles) {
    auto ok = WebRequest::Get(server_.Url("/redirect"));
    ASSERT_TRUE(PumpUntilDone(*ok));
    EXPECT_EQ(ok->Error(), "");
    EXPECT_EQ(ok->Text(), "hello");

    auto bad = WebRequest::Get(server_.Url("/redirect-file"));
    ASSERT_TRUE(PumpUntilDone(*bad));
    EXPECT_NE(bad->Error(), "");
    EXPECT_TRUE(bad->Bytes().empty());
}

TEST_F(WebRequestTest, PostSendsOneUrlEncodedUtf8Form) {
    // Holds the characters that have a meaning in a form (&, =, +, %) along with quotes, a space
    // and multi-byte UTF-8. If one were left unescaped, the server would decode a different value.
    const std::string json = "{\"name\":\"名字 a&b=c+d%\",\"n\":1}";
    auto r = WebRequest::Post(server_.Url("/form"), {{"o_j_d_s", json}});
    ASSERT_TRUE(PumpUntilDone(*r));
    EXPECT_EQ(r->Error(), "");
    EXPECT_EQ(r->Text(), "posted");
    EXPECT_EQ(server_.LastContentType(), "application/x-www-form-urlencoded");
    EXPECT_EQ(server_.LastField(), json);
    // Ties the bytes on the wire to EncodeForm, whose exact output the next test pins down.
    EXPECT_EQ(server_.LastBody(), WebRequest::EncodeForm({{"o_j_d_s", json}}));
}

TEST(WebRequestForm, EncodesEveryByteOutsideTheSafeSet) {
    struct Case { const char* value; const char* encoded; };
    // A space becomes '+', so a real '+' must become %2B. Multi-byte characters are escaped byte
    // by byte: é is C3 A9 in UTF-8. Of the listed punctuation, * - . _ stay as they are while ~
    // becomes %7E.
    for (const Case& c : {Case{"", "k="}, Case{"a b", "k=a+b"}, Case{"&=+%", "k=%26%3D%2B%25"},
                          Case{"é", "k=%C3%A9"}, Case{"*-._~", "k=*-._%7E"}, Case{"{\"x\":1}", "k=%7B%22x%22%3A1%7D"}}) {
        EXPECT_EQ(WebRequest::EncodeForm({{"k", c.value}}), c.encoded) << c.value;
    }
    // Pairs keep their order, and keys are encoded like values.
    EXPECT_EQ(WebRequest::EncodeForm({{"a", "1"}, {"b c", "2"}}), "a=1&b+c=2");
    EXPECT_EQ(WebRequest::EncodeForm({}), "");
}

// Samples progress after each pump and requires that it never falls and never exceeds 1. At least
// one value strictly between 0 and 1 must be seen, so a jump straight from 0 to 1 fails.
TEST_F(WebRequestTest, ProgressRisesFromZeroToOne) {
    auto r = WebRequest::Get(server_.Url("/big"));
    float last = r->Progress();
    EXPECT_EQ(last, 0.0f);
    bool sawPartial = false;
    auto end = std::chrono::steady_clock::now() + 15s;
    while (!r->IsDone() && std::chrono::steady_clock::now() < end) {
        WebRequest::PumpAll();
        float p = r->Progress();
        EXPECT_GE(p, last);
        EXPECT_LE(p, 1.0f);
        if (p > 0.0f && p < 1.0f) sawPartial = true;
        last = p;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(r->IsDone());
    EXPECT_EQ(r->Error(), "");
    EXPECT_TRUE(sawPartial);
    EXPECT_EQ(r->Bytes().size(), TestServer::kBigSize);
    // The server gives the content provider a fixed length, so the total is known from the
    // response headers.
    EXPECT_EQ(r->BytesExpected(), int64_t(TestServer::kBigSize));
    EXPECT_EQ(r->Progress(), 1.0f);
}

TEST_F(WebRequestTest, StalledServerEndsWithAnErrorInsteadOfWaitingForever) {
    // Shortens the stall limit to one second, well inside the 10-second cap used below. The two
    // paths stall at different points: before any header, and after 100 bytes of body.
    WebRequest::Settings::LowSpeedTimeSeconds = 1;
    for (const char* path : {"/stall-headers", "/stall-body"}) {
        SCOPED_TRACE(path);
        auto r = WebRequest::Get(server_.Url(path));
        ASSERT_TRUE(PumpUntilDone(*r, 10s)) << "the low-speed limit must end the request";
        EXPECT_NE(r->Error(), "");
        EXPECT_NE(r->Error().find("too slow"), std::string::npos) << r->Error();
    }
}

TEST_F(WebRequestTest, WholeTransferLimitEndsASlowButMovingRequest) {
    // The server sends a byte about every 20 ms, so the transfer keeps moving. The limit on total
    // time has to end it, whatever has arrived by then.
    WebRequest::Settings::MaxTimeSeconds = 0.3;
    auto r = WebRequest::Get(server_.Url("/trickle"));
    ASSERT_TRUE(PumpUntilDone(*r, 10s));
    EXPECT_NE(r->Error(), "");
}

TEST_F(WebRequestTest, ConnectionRefusedIsAnError) {
    // A port that was free a moment ago and has no listener.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroed, so the port is 0 and bind picks a free one; getsockname then reports which. The
    // socket is closed without ever listening.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    int port = ntohs(addr.sin_port);
    ::close(fd);
    auto r = WebRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/x");
    ASSERT_TRUE(PumpUntilDone(*r));
    EXPECT_NE(r->Error(), "");
    // No HTTP response arrived, so there is no status to report.
    EXPECT_EQ(r->ResponseCode(), 0);
}

TEST_F(WebRequestTest, DisposalAbortsTheTransfer) {
    auto r = WebRequest::Get(server_.Url("/trickle"));
    auto end = std::chrono::steady_clock::now() + 10s;
    // Waits for a few bytes so that the disposal below hits a transfer that is really under way.
    while (r->BytesReceived() < 3 && std::chrono::steady_clock::now() < end) {
        WebRequest::PumpAll();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(r->BytesReceived(), 3u);
    EXPECT_EQ(WebRequest::RunningCount(), 1u);
    // Disposal takes effect at once: the request is done, carries its error and has left the
    // running set without another pump.
    r->Dispose();
    EXPECT_TRUE(r->IsDone());
    EXPECT_EQ(r->Error(), "Request aborted");
    EXPECT_EQ(WebRequest::RunningCount(), 0u);
    r->Dispose();  // twice is harmless
    r.reset();

    // The server notices the closed connection.
    end = std::chrono::steady_clock::now() + 10s;
    while (!server_.TrickleClientGone() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    // Shows that the socket was really closed, since the server sees it only when a write fails.
    EXPECT_TRUE(server_.TrickleClientGone());

    // Destroying a request that is still running aborts it the same way.
    auto other = WebRequest::Get(server_.Url("/stall-headers"));
    // One pump gets the transfer going before the object is destroyed.
    WebRequest::PumpAll();
    other.reset();
    EXPECT_EQ(WebRequest::RunningCount(), 0u);
    // Pumping once more checks that nothing still refers to the destroyed request.
    WebRequest::PumpAll();
}

TEST_F(WebRequestTest, ManyRequestsRunSideBySide) {
    std::vector<std::unique_ptr<WebRequest>> requests;
    for (int i = 0; i < 8; ++i) requests.push_back(WebRequest::Get(server_.Url(i % 2 ? "/text" : "/big")));
    // Pumping is static and not tied to one request, so waiting for the first also moves the
    // others along. Later waits may return at once.
    for (auto& r : requests) ASSERT_TRUE(PumpUntilDone(*r));
    for (int i = 0; i < 8; ++i) {
        // Even indexes fetched the 1 MiB body and odd ones the five bytes of "hello", so a mix-up
        // between transfers shows in the sizes.
        EXPECT_EQ(requests[i]->Error(), "");
        EXPECT_EQ(requests[i]->Bytes().size(), i % 2 ? 5u : TestServer::kBigSize);
    }
}

// Bad URLs follow the same pattern as good ones: not done on return, then finished with an error
// after exactly one pump. Callers need no separate path for immediate failure. The relative path
// fails too, while the file tests below accept an absolute one.
TEST(WebRequestUrls, UnsupportedOrEmptyUrlFailsAfterAFrame) {
    for (const char* url : {"", "ftp://127.0.0.1/x", "gopher://x", "relative/path.txt"}) {
        SCOPED_TRACE(url);
        auto r = WebRequest::Get(url);
        EXPECT_FALSE(r->IsDone());
        WebRequest::PumpAll();
        EXPECT_TRUE(r->IsDone());
        EXPECT_NE(r->Error(), "");
    }
}

class WebRequestFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep runs and tests from sharing a folder, so TearDown can
        // delete all of it.
        dir_ = fs::temp_directory_path() / ("lobby_web_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "with space");
        Write(dir_ / "VersionMd5File.txt", "token-123");
        Write(dir_ / "with space" / "a.txt", "spaced");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The temporary stream is closed at the end of the statement, so the file is complete on
    // return. Binary mode keeps the bytes unchanged.
    static void Write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
    fs::path dir_;
};

TEST_F(WebRequestFileTest, LocalFilesReadThroughEveryUrlForm) {
    const std::string path = (dir_ / "VersionMd5File.txt").string();
    const std::string spaced = (dir_ / "with space" / "a.txt").string();
    std::string escapedSpaced = spaced;
    // Escapes only the folder name; 10 is the length of "with space".
    escapedSpaced.replace(escapedSpaced.find("with space"), 10, "with%20space");
    struct Case { std::string url; const char* body; };
    // The scheme is matched in any letter case, "localhost" is accepted as host, and a bare
    // absolute path works. A space may be written as it is or as %20.
    for (const Case& c : {Case{"file://" + path, "token-123"}, Case{"File://" + path, "token-123"},
                          Case{"FILE://" + path, "token-123"}, Case{"file://localhost" + path, "token-123"},
                          Case{path, "token-123"}, Case{"File://" + spaced, "spaced"},
                          Case{"file://" + escapedSpaced, "spaced"}}) {
        SCOPED_TRACE(c.url);
        auto r = WebRequest::Get(c.url);
        EXPECT_FALSE(r->IsDone());
        ASSERT_TRUE(PumpUntilDone(*r));
        EXPECT_EQ(r->Error(), "");
        EXPECT_EQ(r->Text(), c.body);
        EXPECT_EQ(r->Progress(), 1.0f);
        // Local reads have no HTTP status, so success shows as an empty error with code 0.
        EXPECT_EQ(r->ResponseCode(), 0);
    }
}

TEST_F(WebRequestFileTest, MissingFileOrFolderIsAnError) {
    // A folder exists on disk but has no content to deliver, so it must fail like a missing file.
    for (const std::string& url : {"file://" + (dir_ / "nothing.txt").string(), "File://" + dir_.string()}) {
        SCOPED_TRACE(url);
        auto r = WebRequest::Get(url);
        ASSERT_TRUE(PumpUntilDone(*r));
        EXPECT_NE(r->Error(), "");
        EXPECT_TRUE(r->Bytes().empty());
    }
}

TEST_F(WebRequestFileTest, BigFileArrivesAcrossFramesWithProgress) {
    std::string big(10 << 20, '\0');
    // Fills the file with a pattern that repeats every 256 bytes: 7, 38, 69 and so on. Lost or
    // shifted data would then usually break the comparison, which a uniform fill would not show.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 31 + 7);
    Write(dir_ / "big.bin", big);
    auto r = WebRequest::Get("file://" + (dir_ / "big.bin").string());
    // A single pump must read part of the 10 MiB but not all of it, so a large file does not hold
    // up one frame.
    WebRequest::PumpAll();
    EXPECT_FALSE(r->IsDone());
    EXPECT_GT(r->Progress(), 0.0f);
    EXPECT_LT(r->Progress(), 1.0f);
    ASSERT_TRUE(PumpUntilDone(*r));
    EXPECT_EQ(r->Error(), "");
    ASSERT_EQ(r->Bytes().size(), big.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), reinterpret_cast<const char*>(r->Bytes().data())));
}

TEST_F(WebRequestFileTest, PostToALocalFileIsRefused) {
    auto r = WebRequest::Post("file://" + (dir_ / "VersionMd5File.txt").string(), {{"a", "b"}});
    ASSERT_TRUE(PumpUntilDone(*r));
    EXPECT_NE(r->Error(), "");
}

namespace {
// An empty component, needed only because tasks are started on one.
struct TaskHost : engine::Component {};

// The URL is taken by value because the coroutine can outlive the caller's argument. The two
// pointers must stay valid until the task ends. The result is written before the flag, so whoever
// sees the flag can read the text.
engine::FrameTask FetchInTask(std::string url, std::string* out, bool* finished) {
    auto request = WebRequest::Get(url);
    // The lambda refers to the request held in the coroutine's own frame, which stays alive while
    // the task is suspended.
    co_await engine::WaitUntil{[&] { return request->IsDone(); }};
    *out = request->Error().empty() ? request->Text() : "error: " + request->Error();
    *finished = true;
}
} // namespace

// The frame loop pumps requests by itself: a frame task only waits.
TEST_F(WebRequestTest, FrameTaskWaitsForARequestPumpedByTheFrameLoop) {
    // Starts from an empty runtime; the reset at the end drops the host node again.
    engine::Runtime::Reset();
    auto* host = engine::Node::Create("host")->AddComponent<TaskHost>();
    std::string text;
    bool finished = false;
    host->StartTask(FetchInTask(server_.Url("/text"), &text, &finished));
    auto end = std::chrono::steady_clock::now() + 15s;
    while (!finished && std::chrono::steady_clock::now() < end) {
        // There is no PumpAll here on purpose: the frame call has to both advance the request and
        // resume the waiting task.
        engine::Runtime::Get().Frame(1.0f / 30);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(text, "hello");
    engine::Runtime::Reset();
}

// A listener whose accept queue is full drops new connection attempts: only the connect
// time-out can end such a request.
TEST_F(WebRequestTest, ConnectTimeOutEndsAConnectionThatNeverCompletes) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening without ever accepting keeps completed connections in the queue; a backlog of 0
    // makes that queue as short as possible.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    // Fill the queue (it holds backlog + 1 connections that nobody accepts).
    std::vector<int> fillers;
    // Four attempts are more than the queue holds. The sockets are non-blocking so that connect
    // returns at once, even for the attempts that cannot complete.
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    // Gives the kernel time to finish the handshakes that fill the queue before the real request
    // tries.
    std::this_thread::sleep_for(50ms);

    WebRequest::Settings::ConnectTimeoutSeconds = 0.5;
    auto r = WebRequest::Get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x");
    ASSERT_TRUE(PumpUntilDone(*r, 10s));
    EXPECT_NE(r->Error(), "");
    // curl words it "Timeout was reached" or "Connection timeout after ... ms".
    std::string lower = r->Error();
    // tolower is undefined for negative values other than EOF, so each char goes through unsigned
    // char first.
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(lower.find("timeout"), std::string::npos) << r->Error();
    // The fillers stay open until the request has ended, so the queue stays full throughout.
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}
