/*
 * Runs http, https and local file requests in steps taken from the frame loop. Start sorts a URL
 * into one of three kinds of Transfer and counts it as running. PumpAll then reads files slice by
 * slice and lets one shared curl multi handle move the network transfers. Both routes end in
 * Finish, which releases the Transfer and records the error and the done flag. The pump and curl
 * know requests by raw pointer, so the destructor detaches an unfinished one through Dispose.
 */
#include "engine/web/WebRequest.h"

#include "engine/Runtime.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/Log.h"

namespace engine {

namespace {

// With 4 MiB per step, a 10 MiB file takes three pumps: 4, 4 and 2 MiB.
constexpr size_t kFileSliceBytes = 4u << 20;     // local reads per frame
constexpr long kReceiveBufferBytes = 128 * 1024;  // curl's read buffer per transfer
constexpr long kMaxRedirects = 10;

// Folds ASCII letters only, so the result does not depend on the locale.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' without two hex digits after it is kept: "a%20b" becomes "a b", but "50%" stays as it is.
std::string PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

bool IsDriveLetterPath(std::string_view s) {
    return s.size() >= 2 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':';
}

// The local path a file URL (or plain absolute path) names; nullopt when `url` is not local.
std::optional<std::string> LocalPathOf(const std::string& url) {
    // A plain absolute path is returned untouched; percent escapes are left for StepFile to
    // settle, because only the disk shows which spelling exists.
    if (!url.empty() && url[0] == '/') return url;
    if (!StartsWithNoCase(url, "file://")) return std::nullopt;
    std::string_view rest(url);
    rest.remove_prefix(7);
    if (StartsWithNoCase(rest, "localhost/")) rest.remove_prefix(9);
    // "file:///C:/x" names the drive path "C:/x".
    if (rest.size() >= 3 && rest[0] == '/' && IsDriveLetterPath(rest.substr(1))) rest.remove_prefix(1);
    return std::string(rest);
}

bool IsHttpUrl(const std::string& url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

} // namespace

// State needed only while a request runs: Start creates it and Finish destroys it, so a null
// transfer_ means there is nothing left to step. The destructor leaves the easy handle alone,
// because that must first be taken out of the multi handle, which Finish does.
struct WebRequest::Transfer {
    enum class Kind { Http, File, Failed } kind;
    explicit Transfer(Kind k) : kind(k) {}
    ~Transfer() {
        if (file) std::fclose(file);
        if (headers) curl_slist_free_all(headers);
    }

    // Http
    CURL* easy = nullptr;
    // curl does not copy this list, so it has to outlive its use by the easy handle.
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    std::string statusLine;   // of the latest response
    // File
    std::string path;
    std::FILE* file = nullptr;
    // Marks the first step, in which StepFile resolves and opens the path.
    bool opened = false;
    // Failed
    std::string failure;
};

// The process-wide machinery: one multi handle and the requests it does not drive itself.
struct WebRequestPump {
    CURLM* multi = nullptr;
    std::vector<WebRequest*> local;   // file reads and early failures, stepped by PumpAll
    // Counts network and local requests alike, from Start to Finish.
    size_t running = 0;

    static WebRequestPump& Get() {
        // Never destroyed: requests may outlive static destruction order in odd programs.
        static WebRequestPump* pump = [] {
            // The global setup has to come before other curl calls; the static's initializer runs
            // it once, on first use.
            curl_global_init(CURL_GLOBAL_DEFAULT);
            auto* p = new WebRequestPump;
            p->multi = curl_multi_init();
            return p;
        }();
        return *pump;
    }

    void RemoveLocal(WebRequest* r) {
        local.erase(std::remove(local.begin(), local.end(), r), local.end());
    }
};

// ---- libcurl callbacks ----

namespace {

// curl may call this many times for one response, each time with the next piece. Returning a count
// other than n would make curl abort the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<engine::Bytes*>(user);
    size_t n = size * count;
    body->insert(body->end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* statusLine = static_cast<std::string*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    // Each response in a redirect chain brings its own status line, so overwriting leaves the
    // final one for the error message.
    if (StartsWithNoCase(line, "HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        *statusLine = std::string(line);
    }
    return n;
}

} // namespace

// ---- WebRequest ----

std::unique_ptr<WebRequest> WebRequest::Get(const std::string& url) {
    std::unique_ptr<WebRequest> r(new WebRequest(url, false, {}));
    r->Start();
    return r;
}

std::unique_ptr<WebRequest> WebRequest::Post(const std::string& url, const FormFields& fields) {
    std::unique_ptr<WebRequest> r(new WebRequest(url, true, EncodeForm(fields)));
    r->Start();
    return r;
}

WebRequest::WebRequest(std::string url, bool post, std::string body)
    : url_(std::move(url)), post_(post), postBody_(std::move(body)) {}

WebRequest::~WebRequest() { Dispose(); }

void WebRequest::Start() {
    // The frame loop moves every request on in its pump phase (registered once, kept across resets).
    static const bool pumped = (Runtime::Get().AddFramePump(&WebRequest::PumpAll, true), true);
    (void)pumped;
    auto& pump = WebRequestPump::Get();
    // A failure found at the start is queued instead of finished here. The caller thus sees it the
    // same way as a later one: the request is not done until the next PumpAll.
    auto fail = [&](std::string why) {
        transfer_ = std::make_unique<Transfer>(Transfer::Kind::Failed);
        transfer_->failure = std::move(why);
        pump.local.push_back(this);
        ++pump.running;
    };

    if (url_.empty()) return fail("Empty URL");
    if (auto path = LocalPathOf(url_)) {
        // This check comes before the Transfer is made, so fail can install its own without
        // leaving a queued entry behind.
        if (post_) return fail("A local file cannot be posted to: " + url_);
        transfer_ = std::make_unique<Transfer>(Transfer::Kind::File);
        transfer_->path = *path;
        pump.local.push_back(this);
        ++pump.running;
        return;
    }
    if (!IsHttpUrl(url_)) return fail("Unsupported URL (only http, https and file URLs are read): " + url_);

    CURL* easy = curl_easy_init();
    if (!easy) return fail("Cannot create a transfer for " + url_);
    transfer_ = std::make_unique<Transfer>(Transfer::Kind::Http);
    Transfer& t = *transfer_;
    t.easy = easy;

    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    // PumpAll gets from a finished handle back to its request through this pointer. curl also
    // keeps the addresses of body_ and of members of the Transfer, so the request must stay at one
    // address while it runs.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
    // Keeps curl from using signals for timeouts, which would affect the whole process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t.statusLine);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same schemes as the first URL, so a server cannot redirect a
    // request to a file URL.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!Settings::CaBundlePath.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, Settings::CaBundlePath.c_str());
    if (!Settings::UserAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, Settings::UserAgent.c_str());

    // Zero or a negative setting gives 0, which selects curl's default. A tiny positive one must
    // not turn into that: 0.0004 s truncates to 0 ms and is raised to 1.
    auto ms = [](double seconds) { return seconds > 0 ? std::max(1L, long(seconds * 1000.0)) : 0L; };
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ms(Settings::ConnectTimeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms(Settings::MaxTimeSeconds));
    // curl's stall check needs both a rate and a duration, so it is set up only when both are
    // positive.
    if (Settings::LowSpeedLimitBytesPerSecond > 0 && Settings::LowSpeedTimeSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, Settings::LowSpeedLimitBytesPerSecond);
        // curl counts in whole seconds; never round a limit down to "off".
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(Settings::LowSpeedTimeSeconds + 0.999)));
    }

    if (post_) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody_.size()));
        // curl keeps this pointer without copying the bytes, which is why the encoded form is a
        // member and not a local of Post.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody_.c_str());
        t.headers = curl_slist_append(t.headers, "Content-Type: application/x-www-form-urlencoded");
        // No "Expect: 100-continue" round trip before the body.
        t.headers = curl_slist_append(t.headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
    }

    CURLMcode mc = curl_multi_add_handle(pump.multi, easy);
    if (mc != CURLM_OK) {
        // The handle never joined the multi handle, so it is cleaned up directly. It goes before
        // transfer_, which owns the header list and error buffer it points to; fail then installs
        // a fresh Transfer that PumpAll will report.
        curl_easy_cleanup(easy);
        transfer_.reset();
        return fail(std::string("Cannot start the transfer: ") + curl_multi_strerror(mc));
    }
    ++pump.running;
}

// The single way out for a request, whether it succeeded, failed or was aborted. The error is
// taken by value, so callers may pass text held in the Transfer that is destroyed here. Received
// bytes stay in body_, even after an error.
void WebRequest::Finish(std::string error) {
    auto& pump = WebRequestPump::Get();
    if (transfer_) {
        if (transfer_->easy) {
            // The order matters: the handle leaves the multi handle, then is cleaned up, and only
            // afterwards does transfer_.reset() free the header list and buffers it used.
            curl_multi_remove_handle(pump.multi, transfer_->easy);
            curl_easy_cleanup(transfer_->easy);
            transfer_->easy = nullptr;
        }
        // Http requests were never put in the local list, so only the other kinds are taken out.
        if (transfer_->kind != Transfer::Kind::Http) pump.RemoveLocal(this);
        transfer_.reset();
        if (pump.running > 0) --pump.running;
    }
    error_ = std::move(error);
    done_ = true;
}

void WebRequest::Dispose() {
    // After completion this does nothing, so a finished request keeps its result and its error. An
    // unfinished one is stopped at once, and the bytes received so far remain.
    if (!done_) Finish("Request aborted");
}

float WebRequest::Progress() const {
    // A successful request reports 1 even if its length was never known or its body is empty.
    if (done_ && error_.empty()) return 1.0f;
    int64_t total = expected_;
    if (!done_ && transfer_ && transfer_->easy) {
        curl_off_t length = -1;
        // While the transfer runs, the length is asked from curl, since expected_ is filled in
        // only at the end. curl gives -1 for an unknown length, which shows as 0 progress; 50 of
        // 200 bytes shows as 0.25.
        total = curl_easy_getinfo(transfer_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK ? int64_t(length) : -1;
    }
    if (total <= 0) return 0.0f;
    return std::min(1.0f, float(double(body_.size()) / double(total)));
}

std::string WebRequest::Text() const {
    size_t skip = 0;
    // Skips a UTF-8 byte order mark, so that it does not show up as a character at the start of
    // the text. The stored bytes keep it.
    if (body_.size() >= 3 && body_[0] == 0xEF && body_[1] == 0xBB && body_[2] == 0xBF) skip = 3;
    return std::string(reinterpret_cast<const char*>(body_.data()) + skip, body_.size() - skip);
}

// Takes one step of a file read: the first call also opens the file, and each call reads one
// slice. Finish destroys the Transfer that t refers to, so t must not be used after it.
void WebRequest::StepFile() {
    Transfer& t = *transfer_;
    if (!t.opened) {
        t.opened = true;
        std::string path = t.path;
        std::error_code ec;
        // The path as written wins, so a file really named "a%20b" is found. The decoded form is
        // tried only if that one is missing, and is used only if it exists.
        if (!std::filesystem::exists(path, ec) && path.find('%') != std::string::npos) {
            std::string decoded = PercentDecode(path);
            if (std::filesystem::exists(decoded, ec)) path = decoded;
        }
        // Directories and other special files are turned away before fopen, because opening a
        // directory can succeed on some systems and fail only when read.
        if (!std::filesystem::is_regular_file(path, ec)) {
            bool exists = std::filesystem::exists(path, ec);
            Finish(exists ? "Not a file: " + path : "Cannot open file " + path + ": No such file");
            return;
        }
        t.file = std::fopen(path.c_str(), "rb");
        if (!t.file) {
            Finish("Cannot open file " + path + ": " + std::strerror(errno));
            return;
        }
        auto size = std::filesystem::file_size(path, ec);
        // The size serves just for progress and for reserving memory; if it cannot be had, the
        // file is still read to its end.
        if (!ec) {
            expected_ = int64_t(size);
            body_.reserve(size_t(size));
        }
        t.path = path;
    }
    size_t old = body_.size();
    // Grows the body by a full slice to read straight into it, then cuts it back to what arrived.
    body_.resize(old + kFileSliceBytes);
    size_t got = std::fread(body_.data() + old, 1, kFileSliceBytes, t.file);
    body_.resize(old + got);
    // A short read means the end or an error, and ferror tells which. A file of exactly 4 MiB
    // fills its first slice, so it finishes on the next step with a read of 0 bytes.
    if (got < kFileSliceBytes) {
        if (std::ferror(t.file)) {
            Finish("Cannot read file " + t.path + ": " + std::strerror(errno));
            return;
        }
        Finish({});
    }
}

void WebRequest::PumpAll() {
    auto& pump = WebRequestPump::Get();

    // Local work first; Finish removes entries, so walk a copy.
    if (!pump.local.empty()) {
        std::vector<WebRequest*> local = pump.local;
        for (WebRequest* r : local) {
            // A request without a Transfer has already finished and has nothing to step.
            if (!r->transfer_) continue;
            if (r->transfer_->kind == Transfer::Kind::Failed) r->Finish(r->transfer_->failure);
            else r->StepFile();
        }
    }

    int stillRunning = 0;
    // Moves all network transfers on as far as they can go without waiting, running OnBody and
    // OnHeader from inside this call.
    CURLMcode mc = curl_multi_perform(pump.multi, &stillRunning);
    if (mc != CURLM_OK) Log::Error(std::string("Web requests could not be moved on: ") + curl_multi_strerror(mc));

    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(pump.multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        // The result is copied now because Finish removes the handle from the multi handle, after
        // which msg may no longer be read.
        CURLcode result = msg->data.result;
        WebRequest* r = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
        if (!r || !r->transfer_) continue;
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        r->responseCode_ = code;
        curl_off_t total = -1;
        // A negative total means the server named no length; expected_ then keeps its earlier
        // value.
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) == CURLE_OK && total >= 0)
            r->expected_ = int64_t(total);

        std::string error;
        if (result != CURLE_OK) {
            const char* detail = r->transfer_->errorBuffer;
            // The error buffer holds the more specific message but may be empty, in which case the
            // general text for the code is used.
            error = detail[0] ? std::string(detail) : std::string(curl_easy_strerror(result));
        } else if (code >= 400) {
            // curl counts an answer of 400 or above as a completed transfer, so it is turned into
            // an error here. The body stays readable. A status line without a reason, as in
            // HTTP/2, gives just "HTTP 404".
            std::string reason;
            const std::string& status = r->transfer_->statusLine;
            // "HTTP/1.1 404 Not Found" -> "Not Found"
            size_t sp1 = status.find(' ');
            size_t sp2 = sp1 == std::string::npos ? std::string::npos : status.find(' ', sp1 + 1);
            if (sp2 != std::string::npos) reason = status.substr(sp2 + 1);
            error = "HTTP " + std::to_string(code) + (reason.empty() ? "" : " " + reason);
        }
        r->Finish(std::move(error));
    }
}

size_t WebRequest::RunningCount() { return WebRequestPump::Get().running; }

// Writes the fields in the order given, joined by '&', with names and values encoded alike. The
// pair ("q", "a b&c") becomes "q=a+b%26c"; an empty list gives an empty body.
std::string WebRequest::EncodeForm(const FormFields& fields) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    auto encode = [&](const std::string& s) {
        // The bytes must be unsigned: a negative char would make c >> 4 a negative index into hex.
        // Text beyond ASCII is escaped byte by byte, so C3 A9 becomes "%C3%A9".
        for (unsigned char c : s) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
                c == '.' || c == '_') {
                out.push_back(char(c));
            } else if (c == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            }
        }
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out.push_back('&');
        encode(fields[i].first);
        out.push_back('=');
        encode(fields[i].second);
    }
    return out;
}

} // namespace engine
