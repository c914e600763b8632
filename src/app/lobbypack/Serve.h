#pragma once
// `lobbypack serve`: a folder over HTTP, for content developers testing updates locally.
#include <iosfwd>
#include <string>

namespace lobbypack {

struct ServeOptions {
    std::string folder;
    std::string host = "127.0.0.1";
    int port = 18080;  // 0: any free port (the printed URL tells which)
};

// Serves `folder` until SIGINT or SIGTERM. Prints "serving FOLDER at URL" once the socket
// listens, then one line per request ("GET /path 200") to `out`. Returns the exit status:
// 0 after a signal, 1 when the folder or the address cannot be used (message on `err`).
int RunServe(const ServeOptions& options, std::ostream& out, std::ostream& err);

} // namespace lobbypack
