// lobbyhost: runs an app package of the lobby host on the desktop.
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "AssetUpdate/BundleCommon.h"
#include "app/common/HostSetup.h"
#include "app/lobbyhost/Commands.h"
#include "engine/Application.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"
#include "localdata/ApplicationLog.h"

using engine::Application;

namespace {

// Holds the values of a run without a command. CLI11 keeps references to these fields from the
// moment main binds them, so the object has to outlive the parse.
struct RunOptions {
    lobby::HostOptions host;
    lobby::LoopLimits limits;
};

// The status comes from how the loop ended: a script that quits with code 3 gives 3, while a run
// that ends without a quit request gives 0. An exception from any step leaves through main, which
// turns it into 1.
int RunPackage(const RunOptions& o) {
    lobby::SetUpHost(o.host);
    // Start-up: the log file first, then the resource record.
    Zentrik::Game::ApplicationLog::Instance();
    const auto& record = Bundle::BundleCommon::LoadGameResData();
    engine::Log::Info("app " + std::to_string(record.AppGameID) + " version " + Application::version + " on " +
                      engine::PlatformName(Application::platform) + ", data in " + Application::persistentDataPath);
    lobby::InstallInterruptHandler();
    long frames = lobby::RunFrameLoop(o.limits);
    // Runs after the frame loop has returned, so an exception in the loop skips this save.
    engine::PreferenceStore::Save();
    engine::Log::Info("stopped after " + std::to_string(frames) + " frames");
    return Application::quitRequested ? Application::quitExitCode : 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"lobbyhost: runs an app package of the lobby host (content update, bundles, Lua scripts, scenes)."};
    app.set_version_flag("--version", std::string("lobbyhost ") + LOBBY_VERSION);
    app.footer("Without a command, runs the package given by --package.\n"
               "Exit status: 0 when the run ends normally, the app's quit status when it quits, 1 on an error.");

    RunOptions run;
    lobby::AddHostOptions(app, run.host, false);
    app.add_option("--frames", run.limits.frames, "stop after this many frames");
    app.add_option("--seconds", run.limits.seconds, "stop after this many seconds");
    app.add_option("--frame-time", run.limits.frameTime,
                   "advance every frame by exactly this many seconds, as fast as possible (default: real time)");

    lobby::CommandList commands;
    lobby::RegisterCommands(app, commands);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help and --version; exit prints the matching text and gives 0
        // for those and a non-zero status for real parse errors.
        return app.exit(e);
    }
    try {
        for (auto& c : commands)
            if (c.sub->parsed()) return c.run();
        // Tested after the commands, so a command never meets this check; without one, a missing
        // package gives status 2.
        if (run.host.package.empty()) {
            std::cerr << "lobbyhost: --package is required to run an app (see --help)\n";
            return 2;
        }
        return RunPackage(run);
    } catch (const std::exception& e) {
        std::cerr << "lobbyhost: " << e.what() << "\n";
        return 1;
    }
}
