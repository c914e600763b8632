/*
 * Serves fixed replies from an HTTP server inside the test process while the test thread steps
 * engine frames until the results arrive. Handlers run on the server's threads, so the recorded
 * requests and the release flag are shared under one mutex and read through locking accessors. A
 * test asks for a URL, runs frames until a condition holds, then checks hits or the last body.
 * Teardown lets stalled replies go before it resets the runtime.
 */
#pragma once
// A loopback picture and form server, and a test base that runs frames until something holds.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/ui/Image.h"
#include "engine/web/WebRequest.h"
#include "web/ImageDownLoad.h"
#include "web/WWWDownLoad.h"
#include "web/WebTaskHost.h"

// A w x h PNG of one colour.
inline std::string MakePng(int w, int h, unsigned char r) {
    std::string rgba;
    // The braces build a four-character string from a list, so the zero green and blue bytes are
    // kept and do not end it. A 3 x 2 picture gives 24 bytes, in rows of 3 * 4 = 12.
    for (int i = 0; i < w * h; ++i) rgba += std::string{char(r), 0, 0, char(255)};
    std::string out;
    // The encoder hands its output to this callback with the target string as context; appending
    // works for however many pieces it sends.
    stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append((char*)data, size); },
                           &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

class WebServer {
public:
    WebServer() {
        srv_.set_keep_alive_max_count(1);  // no idle connection holds up the server's stop
        srv_.Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("answer", "text/plain"); });
        // Keeps the raw body and content type for the test to inspect, and echoes one decoded
        // field: a form with o_j_d_s=x is answered "posted:x".
        srv_.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            lastBody_ = req.body;
            lastContentType_ = req.get_header_value("Content-Type");
            res.set_content("posted:" + req.get_param_value("o_j_d_s"), "text/plain");
        });
        // Sends a body along with the 404, so a caller must look at the status and not at whether
        // text arrived.
        srv_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
        srv_.Get("/red.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(MakePng(3, 2, 200), "image/png");
        });
        srv_.Get("/blue.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(MakePng(2, 2, 10), "image/png");
        });
        // One pixel wider than the largest texture.
        srv_.Get("/huge.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(MakePng(16385, 1, 7), "image/png");
        });
        srv_.Get("/notimage.png", [](const httplib::Request&, httplib::Response& res) { res.set_content("<html>", "text/html"); });
        // Answers only once the test releases it (or after 10 s).
        srv_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // Waiting gives up the mutex, so other requests and the accessors go on meanwhile. If
            // the flag is already set, the wait returns at once.
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return release_; });
            res.set_content(MakePng(1, 1, 1), "image/png");
        });
        // Runs before routing, so requests to paths without a handler are counted too. The key
        // joins method and path, as in "GET /red.png", and Unhandled lets normal routing continue.
        srv_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(mutex_);
            hits_[req.method + " " + req.path]++;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // The system picks a free port, and binding before the thread starts means the port is
        // known for Url. The constructor then waits until the server runs, so a test can send a
        // request right away.
        port_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~WebServer() {
        // A handler still waiting in /stall would otherwise hold up the stop for as long as 10 s.
        // Stopping ends the listen call, which lets the thread be joined.
        Release();
        srv_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int Hits(const std::string& methodAndPath) {
        std::lock_guard lock(mutex_);
        // Gives 0 for a key not seen yet, and inserts it, which is why the method is not const.
        return hits_[methodAndPath];
    }
    std::string LastBody() {
        std::lock_guard lock(mutex_);
        return lastBody_;
    }
    std::string LastContentType() {
        std::lock_guard lock(mutex_);
        return lastContentType_;
    }
    void Release() {
        {
            // Set under the mutex, so a handler that has just checked the flag and is about to
            // sleep cannot miss the notification. The flag is not set back: later stalled requests
            // are answered at once.
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }

private:
    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::map<std::string, int> hits_;
    std::string lastBody_, lastContentType_;
};

// The server is a member, so each test gets a new one with empty counts and an unset release flag.
// The runtime, the provider and the texture caches are static and are reset by hand.
class WebTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Runtime::Reset();
        WebTaskHost::Provider = nullptr;
        WWWDownLoad::ReleaseAllTexture();
        ImageDownLoad::ReleaseAllTexture();
        engine::Log::SetHistoryCapacity(256);
        engine::Log::ClearHistory();
        engine::Runtime::Get().Frame(0.01f);
    }
    void TearDown() override {
        // Comes first so that a request held in /stall can be answered and does not keep the reset
        // waiting.
        server.Release();
        engine::Runtime::Reset();
        WebTaskHost::Provider = nullptr;
    }
    // Runs short frames (1 ms apart in real time) until `done` holds; false after 15 s.
    bool FramesUntil(const std::function<bool()>& done, float dt = 0.01f) {
        // The limit is in real time and independent of dt, which is engine time: 100 frames at
        // 0.01 advance the engine by 1 s but may take little more than 100 ms. The condition is
        // tested before the first frame, so one that already holds runs none.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            engine::Runtime::Get().Frame(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void Frames(int n, float dt = 0.01f) {
        for (int i = 0; i < n; ++i) {
            engine::Runtime::Get().Frame(dt);
            // Gives the server and transfer threads real time to work between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static engine::ui::RawImage* NewImage(const char* name = "picture") {
        return engine::Node::Create(name)->AddComponent<engine::ui::RawImage>();
    }
    WebServer server;
};
