/*
 * Holds the run's settings as static variables with desktop defaults, converts platform and
 * reachability values to and from their names, and carries out opening a URL and quitting. One
 * small table serves both directions of each conversion, so a value and its name stay paired.
 * OpenURL starts an external program and remembers its child processes between calls, while Quit
 * records the request and tells a callback. The variables have no lock, so threads sharing them
 * must coordinate.
 */
#include "engine/Application.h"
#include "engine/Log.h"

#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace engine {

RuntimePlatform Application::platform = RuntimePlatform::LinuxPlayer;
bool Application::isPlaying = true;
std::string Application::version = "1.0.0";
std::string Application::packageFolder;
std::string Application::persistentDataPath;
std::string Application::streamingAssetsPath;
std::string Application::dataPath;
std::string Application::builtInPath;
NetworkReachability Application::internetReachability = NetworkReachability::ReachableViaLocalAreaNetwork;
std::string Application::deviceName = "desktop";
std::string Application::deviceUniqueIdentifier = "desktop-0000";
std::string Application::systemLanguage = "English";
std::string Application::clipboard;
std::string Application::urlOpener = "xdg-open";
std::vector<std::string> Application::openedUrls;
bool Application::quitRequested = false;
int Application::quitExitCode = 0;
std::function<void(int)> Application::onQuit;

namespace {
struct PlatformEntry { RuntimePlatform p; const char* name; };
constexpr PlatformEntry kPlatforms[] = {
    {RuntimePlatform::Android, "Android"},         {RuntimePlatform::IPhonePlayer, "IPhonePlayer"},
    {RuntimePlatform::WindowsPlayer, "WindowsPlayer"}, {RuntimePlatform::WindowsEditor, "WindowsEditor"},
    {RuntimePlatform::OSXEditor, "OSXEditor"},     {RuntimePlatform::LinuxPlayer, "LinuxPlayer"},
};
struct ReachEntry { NetworkReachability r; const char* name; };
constexpr ReachEntry kReach[] = {
    {NetworkReachability::NotReachable, "none"},
    {NetworkReachability::ReachableViaCarrierDataNetwork, "carrier"},
    {NetworkReachability::ReachableViaLocalAreaNetwork, "lan"},
};
} // namespace

const char* PlatformName(RuntimePlatform p) {
    for (auto& e : kPlatforms)
        if (e.p == p) return e.name;
    // A value missing from the table reads as the default platform, so callers never get a null
    // pointer.
    return "LinuxPlayer";
}

// Matching ignores letter case. When no name matches, `out` keeps its old value, so a caller can
// preset a default.
bool ParsePlatform(const std::string& text, RuntimePlatform& out) {
    for (auto& e : kPlatforms)
        if (strcasecmp(text.c_str(), e.name) == 0) { out = e.p; return true; }
    return false;
}

const char* ReachabilityName(NetworkReachability r) {
    for (auto& e : kReach)
        if (e.r == r) return e.name;
    return "lan";
}

bool ParseReachability(const std::string& text, NetworkReachability& out) {
    for (auto& e : kReach)
        if (strcasecmp(text.c_str(), e.name) == 0) { out = e.r; return true; }
    return false;
}

bool Application::OpenURL(const std::string& url) {
    auto lower = url.substr(0, 8);
    for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
        Log::Error("OpenURL refused a URL that is not http or https: " + url);
        return false;
    }
    // Recorded before the launch, so a URL stays listed even if the opener then fails to start.
    openedUrls.push_back(url);
    // An empty opener means record only: the call succeeds and no process is started.
    if (urlOpener.empty()) return true;
    // No shell: the URL is passed as one argument and cannot change the command.
    std::string prog = urlOpener;
    // argv needs writable character pointers, hence the local copy of the program name.
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) {
        Log::Error("OpenURL could not start " + prog + ": " + std::strerror(errno));
        return false;
    }
    // Openers usually hand the URL to a running browser and exit; reap those that have ended
    // (this one included, if it already has) without ever waiting for one.
    static std::vector<pid_t> children;
    children.push_back(pid);
    std::erase_if(children, [](pid_t child) {
        int status;
        // With WNOHANG the result is 0 while the child still runs, which keeps it in the list. Its
        // id (just reaped) or -1 (nothing to wait for) removes it.
        return waitpid(child, &status, WNOHANG) != 0;
    });
    return true;
}

void Application::Quit(int exitCode) {
    quitRequested = true;
    quitExitCode = exitCode;
    // Runs inside the call, after both fields are set, so the callback can already read them.
    if (onQuit) onQuit(exitCode);
}

// Repeats the initial values given at the top of the namespace; a default changed or a setting
// added there must be matched here, or state leaks from one test into the next.
void Application::ResetSettings() {
    platform = RuntimePlatform::LinuxPlayer;
    isPlaying = true;
    version = "1.0.0";
    packageFolder.clear();
    persistentDataPath.clear();
    streamingAssetsPath.clear();
    dataPath.clear();
    builtInPath.clear();
    internetReachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    deviceName = "desktop";
    deviceUniqueIdentifier = "desktop-0000";
    systemLanguage = "English";
    clipboard.clear();
    urlOpener = "xdg-open";
    openedUrls.clear();
    quitRequested = false;
    quitExitCode = 0;
    onQuit = nullptr;
}

} // namespace engine
