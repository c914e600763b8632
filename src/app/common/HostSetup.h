#pragma once
#include <string>

#include <CLI/CLI.hpp>

namespace lobby {

// The settings of one run of the host, from the command line.
struct HostOptions {
    std::string package;       // app package folder
    std::string data;          // persistent data folder
    std::string appData;       // application data folder
    std::string platform = "LinuxPlayer";
    std::string reachability = "lan";
    std::string appVersion;    // overrides the package's version
    std::string deviceName;
    std::string deviceId;
    bool quiet = false;        // no log echo on standard error
    bool verbose = false;      // echo plain log messages too (default: warnings and errors)
};

// Adds the options every lobbyhost command shares. `packageRequired` makes --package mandatory.
void AddHostOptions(CLI::App& app, HostOptions& options, bool packageRequired);

// Applies the options: application settings, the app package, the cipher settings, engine
// services (web request pumping, component types). Throws HostError on unusable settings.
void SetUpHost(const HostOptions& options);

// Registers every component type of the engine and the host with the component registry, so
// templates and scenes can name them. Called by SetUpHost; harmless to call again.
void RegisterComponentTypes();

// Default persistent data folder for a package: $XDG_DATA_HOME (or ~/.local/share) +
// "/lobbyhost/" + the package folder's name.
std::string DefaultDataFolder(const std::string& packageFolder);

// Runs the frame loop until the app quits or the limits are reached. With frameTime > 0 every
// frame advances the clocks by exactly that much (as fast as possible); otherwise frames run in
// real time at the target frame rate. Returns the number of frames run.
struct LoopLimits {
    long frames = -1;      // -1: no limit
    double seconds = -1;   // -1: no limit (real seconds, or simulated with frameTime)
    double frameTime = 0;
};
long RunFrameLoop(const LoopLimits& limits);

// Ctrl-C asks the app to quit at the end of the frame.
void InstallInterruptHandler();

} // namespace lobby
