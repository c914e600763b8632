#include "app/lobbypack/Serve.h"

#include <httplib.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <thread>

namespace fs = std::filesystem;

namespace lobbypack {

namespace {

bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Whether a request path (already percent-decoded) names something inside the folder: no ".."
// or backslashes, and no link inside the folder that leads out of it.
bool InsideFolder(const std::string& path, const fs::path& root) {
    if (path.empty() || path[0] != '/') return false;
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    std::error_code ec;
    fs::path real = fs::weakly_canonical(root / path.substr(1), ec);
    if (ec) return false;
    auto rel = real.lexically_relative(root).generic_string();
    return !rel.empty() && rel != ".." && rel.rfind("../", 0) != 0;
}

} // namespace

int RunServe(const ServeOptions& o, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    if (!fs::is_directory(o.folder, ec)) {
        err << "lobbypack: serve: folder not found: " << o.folder << "\n";
        return 1;
    }
    fs::path root = fs::canonical(o.folder, ec);
    if (o.port < 0 || o.port > 65535) {
        err << "lobbypack: serve: --port must be between 0 and 65535\n";
        return 1;
    }

    // The signals go to a thread of their own (blocked everywhere else, the server's threads
    // included, which inherit this mask).
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    httplib::Server srv;
    // Enough workers for the host's eight parallel fetches on kept-alive connections.
    srv.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Address reuse (a restart right after a stop binds again) but no port sharing: a second
    // server on a port in use fails instead of splitting the requests with the first.
    srv.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
    });
    std::mutex outMutex;
    srv.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        if (!InsideFolder(req.path, root)) {
            res.status = 403;
            res.set_content("outside the served folder\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    srv.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
        std::lock_guard lock(outMutex);
        out << req.method << " " << req.path << " " << res.status << std::endl;
    });
    if (!srv.set_mount_point("/", root.string())) {
        err << "lobbypack: serve: cannot serve " << o.folder << "\n";
        return 1;
    }
    int port = o.port;
    if (port == 0) port = srv.bind_to_any_port(o.host);
    else if (!srv.bind_to_port(o.host, port)) port = -1;
    if (port <= 0) {
        err << "lobbypack: serve: cannot listen on " << o.host << ":" << o.port << " (address in use, or not an address of "
            << "this machine)\n";
        return 1;
    }
    std::string hostPart = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
    {
        std::lock_guard lock(outMutex);
        if (!IsLoopback(o.host))
            out << "lobbypack: warning: " << o.host << " is not a loopback address; other machines can read the folder"
                << std::endl;
        out << "lobbypack: serving " << root.string() << " at http://" << hostPart << ":" << port
            << "/ (Ctrl-C stops)" << std::endl;
    }

    std::atomic<int> caught{0};
    std::thread waiter([&] {
        int sig = 0;
        if (sigwait(&signals, &sig) == 0) caught = sig;
        srv.stop();
    });
    bool ok = srv.listen_after_bind();
    int sig = caught.load();
    if (!sig) pthread_kill(waiter.native_handle(), SIGTERM);  // wake the waiter
    waiter.join();
    std::lock_guard lock(outMutex);
    if (sig) {
        out << "lobbypack: stopped (" << (sig == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
        return 0;
    }
    err << "lobbypack: serve: the server stopped" << (ok ? "" : " with an error") << "\n";
    return 1;
}

} // namespace lobbypack
