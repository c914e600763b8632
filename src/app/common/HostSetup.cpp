/*
 * Turns command-line settings into the process-wide state of the engine and drives its frames.
 * AddHostOptions binds the options to a HostOptions, which parsing fills; SetUpHost then checks
 * the values and copies them to the Application settings, after registering the component types.
 * RunFrameLoop advances the runtime until a quit, an interrupt or a limit. The signal handler and
 * the loop share one flag, so all real work on an interrupt happens between frames.
 */
#include "app/common/HostSetup.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "AssetUpdate/AssetUpdateUI.h"
#include "AssetUpdate/BundleCommon.h"
#include "core/AppPackage.h"
#include "crypto/AES_CBCEncodeForLua.h"
#include "character/CharacterComponents.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"
#include "engine/Runtime.h"
#include "engine/anim/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RegisterComponents.h"
#include "lua/LuaExports.h"
#include "ui/UIManager.h"
#include "web/WebTaskHost.h"
#include "text/TextComponents.h"
#include "tween/TweenComponents.h"
#include "ui/BasePanel.h"

namespace fs = std::filesystem;
using engine::Application;

namespace lobby {

// CLI11 keeps references to the fields of `o`, so it must outlive the parsing. Platform and
// reachability are taken as plain text here; SetUpHost rejects unknown names.
void AddHostOptions(CLI::App& app, HostOptions& o, bool packageRequired) {
    auto* pkg = app.add_option("-p,--package", o.package, "app package folder (BuiltIn/, Content/, AppData/, settings.json)");
    if (packageRequired) pkg->required();
    pkg->check(CLI::ExistingDirectory);
    app.add_option("-d,--data", o.data, "persistent data folder (default: ~/.local/share/lobbyhost/<package name>)");
    app.add_option("--app-data", o.appData, "application data folder (default: <package>/AppData)");
    app.add_option("--platform", o.platform,
                   "platform identity: Android, IPhonePlayer, WindowsPlayer, WindowsEditor, OSXEditor, LinuxPlayer")
        ->capture_default_str();
    app.add_option("--reachability", o.reachability, "internet reachability: none, carrier or lan")->capture_default_str();
    app.add_option("--app-version", o.appVersion, "app version (default: the package's settings.json \"version\")");
    app.add_option("--device-name", o.deviceName, "device name");
    app.add_option("--device-id", o.deviceId, "device unique identifier");
    app.add_flag("-q,--quiet", o.quiet, "do not echo the engine log on standard error");
    app.add_flag("-v,--verbose", o.verbose, "echo every log message, not only warnings and errors");
}

// An environment variable that is set but empty counts as unset. Only the last folder name of the
// package is used, so "/a/game" and "/b/game" share one data folder.
std::string DefaultDataFolder(const std::string& packageFolder) {
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) base = x;
    else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.local/share";
    else base = fs::temp_directory_path().string();
    std::string name = packageFolder.empty() ? "default" : fs::path(packageFolder).lexically_normal().filename().string();
    // A trailing slash leaves the file name empty: "/apps/game/" has none, but its parent path
    // "/apps/game" gives "game". The root folder still gives nothing and ends as "default".
    if (name.empty()) name = fs::path(packageFolder).lexically_normal().parent_path().filename().string();
    return base + "/lobbyhost/" + (name.empty() ? "default" : name);
}

namespace {
// Trailing slashes are removed so that callers can append "/name", but a lone "/" is kept. In
// /home, "data/" becomes "/home/data".
std::string Absolute(const std::string& p) {
    std::error_code ec;
    std::string a = fs::absolute(p, ec).lexically_normal().string();
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    return a;
}
} // namespace

void RegisterComponentTypes() {
    engine::ui::RegisterComponents();
    engine::render::RegisterComponents();
    engine::anim::RegisterComponents();
    engine::physics::RegisterComponents();
    engine::audio::RegisterComponents();
    Bundle::RegisterUpdateComponents();
    RegisterTweenComponents();
    RegisterCharacterComponents();
    RegisterUiComponents();
    RegisterTextComponents();
    // The Lua host's components, and the list of script-visible classes for the Lua manager.
    InstallLuaHost();
    // Script web requests run their tasks on the UI root (the UI manager) once it exists.
    WebTaskHost::Provider = [] { return static_cast<engine::Component*>(Zentrik::Game::UIManager::Instance()); };
}

void SetUpHost(const HostOptions& o) {
    RegisterComponentTypes();
    engine::Log::SetEchoToStderr(!o.quiet);
    engine::Log::SetEchoMinimum(o.verbose ? engine::LogLevel::Log : engine::LogLevel::Warning);

    if (!engine::ParsePlatform(o.platform, Application::platform))
        throw engine::HostError("unknown platform \"" + o.platform + "\"");
    if (!engine::ParseReachability(o.reachability, Application::internetReachability))
        throw engine::HostError("unknown reachability \"" + o.reachability + "\" (none, carrier or lan)");
    if (!o.appData.empty()) Application::dataPath = Absolute(o.appData);
    if (!o.package.empty()) Zentrik::Game::AppPackage::Load(o.package);
    // Comes after the package is loaded, so that a version given on the command line wins over the
    // one in the package's settings.
    if (!o.appVersion.empty()) Application::version = o.appVersion;
    if (!o.deviceName.empty()) Application::deviceName = o.deviceName;
    if (!o.deviceId.empty()) Application::deviceUniqueIdentifier = o.deviceId;
    Application::persistentDataPath = Absolute(o.data.empty() ? DefaultDataFolder(o.package) : o.data);
    engine::Files::CreateDirectories(Application::persistentDataPath);
    engine::PreferenceStore::Unload();

    // The cipher of the Lua sources is a deployment setting of the package.
    std::string key = Zentrik::Game::AppPackage::Deployment("cipherKey");
    std::string iv = Zentrik::Game::AppPackage::Deployment("cipherIV");
    // One value is enough to call SetKey, and the other is then passed empty. With neither
    // present, the cipher's settings are left alone.
    if (!key.empty() || !iv.empty()) AES_CBCEncodeForLua::SetKey(key, iv);
}

namespace {
// A signal handler may portably write only a few kinds of object, and this is one of them. Nothing
// sets the flag back to 0, so later calls of RunFrameLoop stop before their first frame too.
volatile std::sig_atomic_t gInterrupted = 0;
void OnInterrupt(int) { gInterrupted = 1; }
} // namespace

void InstallInterruptHandler() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

// Every stop condition is tested before a frame, so a limit of 0 frames runs none. The clock and
// both counts are local: each call starts its limits afresh.
long RunFrameLoop(const LoopLimits& limits) {
    auto& rt = engine::Runtime::Get();
    using clock = std::chrono::steady_clock;
    long frames = 0;
    double elapsed = 0;
    auto last = clock::now();
    while (!Application::quitRequested) {
        if (gInterrupted) {
            engine::Log::Info("interrupted; quitting");
            // 130 is the shell's usual status for a process ended by Ctrl-C (128 + 2). SIGTERM
            // ends with it as well, and the update command looks for this value.
            Application::Quit(130);
            break;
        }
        if (limits.frames >= 0 && frames >= limits.frames) break;
        // The margin absorbs rounding in the sum, which could otherwise cost an extra frame. With
        // frames of 0.25 s and a limit of 1 s, the loop stops after four.
        if (limits.seconds >= 0 && elapsed >= limits.seconds - 1e-9) break;
        float dt;
        if (limits.frameTime > 0) {
            dt = float(limits.frameTime);
        } else {
            int fps = rt.time.targetFrameRate > 0 ? rt.time.targetFrameRate : 60;
            // The wait is measured from the previous wake-up, so work done in a frame shortens the
            // next sleep: at 60 frames per second, 6 ms of work leaves about 10.7 ms. After a slow
            // frame the sleep returns at once and dt is the longer real time; lost frames are not
            // made up.
            auto next = last + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps));
            std::this_thread::sleep_until(next);
            auto now = clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
        }
        rt.Frame(dt);
        elapsed += dt;
        ++frames;
    }
    return frames;
}

} // namespace lobby
