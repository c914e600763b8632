#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Files.h"

namespace engine {

// An HTTP GET or form POST, or a read of a local file, that runs without blocking the frame.
//
// Every request of the process shares one libcurl multi handle. Nothing happens on a thread of
// ours: the frame loop calls WebRequest::PumpAll() once per frame, which moves every running
// transfer on as far as it can go without waiting and completes the finished ones.
//
//   auto req = engine::WebRequest::Get("https://example.org/VersionMd5File.txt");
//   co_await engine::WaitUntil{[&] { return req->IsDone(); }};
//   if (req->Error().empty()) use(req->Text());
//
// URLs:
// - "http://" and "https://" go over the network. Redirects are followed (up to 10, to http and
//   https only). Certificates and host names are always verified.
// - "file://" (any letter case of the scheme, so "File://" works too) and a plain absolute path
//   ("/data/app/VersionMd5File.txt", what the host hands over for package content on platforms
//   that do not translate such paths) read a local file. "file:///abs/path" and
//   "file://localhost/abs/path" name "/abs/path"; "file://C:/dir/x" names "C:/dir/x". The path is
//   taken literally; when no file has the literal name, its %XX escapes are decoded and that
//   name is tried. A file is read in slices across frames, so big files report progress too.
//   Local reads have no response code (0).
// - Anything else fails at once with an error text.
//
// Completion: IsDone() turns true in the PumpAll() that finishes the transfer (never inside the
// constructor, so a waiter always sees at least one frame pass). Error() is empty on success.
// A transport failure, a time-out, or an HTTP status of 400 or more is an error; for an HTTP
// error the body the server sent stays readable.
//
// Time limits (Settings): a connection must be made within ConnectTimeoutSeconds, and a transfer
// that moves fewer than LowSpeedLimitBytesPerSecond for LowSpeedTimeSeconds is ended with an
// error, so a stalled peer can never keep a request open forever (curl averages the speed over
// the last few seconds, so a stall right after a burst is noticed up to about 5 s later).
// LowSpeedTimeSeconds counts whole seconds. MaxTimeSeconds (0 = none) bounds a whole transfer.
//
// Lifetime: destroying the request, or Dispose(), aborts a transfer still running; the request
// then reads as done with the error "Request aborted". Requests belong to the main thread: create,
// read, pump and destroy them there.
class WebRequest {
public:
    // Process-wide settings, read when a request starts.
    struct Settings {
        static inline double ConnectTimeoutSeconds = 15.0;
        static inline long LowSpeedLimitBytesPerSecond = 1;
        static inline double LowSpeedTimeSeconds = 20.0; // rounded up to whole seconds
        static inline double MaxTimeSeconds = 0.0;   // 0: no limit on a whole transfer
        static inline std::string CaBundlePath;      // empty: the system's certificate store
        static inline std::string UserAgent = "lobbyhost";
    };

    using FormFields = std::vector<std::pair<std::string, std::string>>;

    // Starts a GET of `url`.
    static std::unique_ptr<WebRequest> Get(const std::string& url);
    // Starts a POST of `url` whose body is `fields` as an application/x-www-form-urlencoded
    // form (UTF-8 bytes, see EncodeForm).
    static std::unique_ptr<WebRequest> Post(const std::string& url, const FormFields& fields);

    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;
    ~WebRequest();

    // Aborts the transfer if it is still running and frees its resources. Safe to call twice.
    void Dispose();

    const std::string& Url() const { return url_; }
    bool IsDone() const { return done_; }
    // Download progress, 0 to 1. While the size is unknown it stays 0; 1 once done successfully.
    float Progress() const;
    // Empty on success; otherwise what went wrong, in words.
    const std::string& Error() const { return error_; }
    // The HTTP status of the final response (0 before one arrives and for local files).
    long ResponseCode() const { return responseCode_; }
    // Bytes received so far and, when known, the expected total (-1 when unknown).
    uint64_t BytesReceived() const { return body_.size(); }
    int64_t BytesExpected() const { return expected_; }
    // The body as received (complete once IsDone(); still readable after Dispose()). A texture
    // body is made from these bytes by the image decoder.
    const engine::Bytes& Bytes() const { return body_; }
    // The body as UTF-8 text, without a leading byte-order mark.
    std::string Text() const;

    // Moves every running request on; completes those that finished. Called once per frame by
    // the frame loop; tests call it in a loop.
    static void PumpAll();
    // Requests started and not yet done.
    static size_t RunningCount();

    // The form encoding used by Post: "name=value" pairs joined by "&"; in both, ASCII letters,
    // digits and "*-._" stay, a space becomes "+", every other byte becomes "%XX".
    static std::string EncodeForm(const FormFields& fields);

    struct Transfer;  // implementation detail (curl easy handle or open file)

private:
    WebRequest(std::string url, bool post, std::string body);
    void Start();
    void Finish(std::string error);
    void StepFile();

    std::string url_;
    bool post_ = false;
    std::string postBody_;
    bool done_ = false;
    std::string error_;
    long responseCode_ = 0;
    engine::Bytes body_;
    int64_t expected_ = -1;
    std::unique_ptr<Transfer> transfer_;
    friend struct WebRequestPump;
};

} // namespace engine
