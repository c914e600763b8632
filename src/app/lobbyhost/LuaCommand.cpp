// lobbyhost lua FILE [ARGS...]: runs a Lua file in a fully set-up host, the content developer's
// console. Every script-visible class is bound, the native modules are there, `print` writes to
// standard output, and the script drives the frame loop itself through the global `lobbyhost`:
//
//   lobbyhost.args              the ARGS after FILE, as a sequence of strings
//   lobbyhost.script            FILE as given
//   lobbyhost.step([frames [, seconds]])   runs `frames` frames (default 1), each advancing the
//                                clocks by `seconds` (default 1/30); returns the frame count
//   lobbyhost.pressKey(name)    the key ("Escape", "Return", "Space", ...) goes down in the next frame
//   lobbyhost.setPaused(b)      the app goes to the background (true) or comes back (false)
//
// Script files (require, script components) are found below FILE's folder first (module "a/b" is
// "<folder>/a/b.lua"), then in the content as the host does. The common entry file runs first when either place holds it.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/common/HostSetup.h"
#include "app/lobbyhost/Commands.h"
#include "bundles/AssetBundleLoad.h"
#include "core/GamePause.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"
#include "engine/Runtime.h"
#include "lua/LuaExports.h"
#include "lua/LuaManager.h"
#include "luabind/Luabind.h"

namespace fs = std::filesystem;

namespace lobby {
namespace {

constexpr const char* kEntryModule = "Zentrik/GameResources/LuaFile/LuaCommon/LuaCommon";

struct LuaOptions {
    HostOptions host;
    std::string file;
    std::vector<std::string> args;
};

// Modules below one folder, with the same name checks as the content loader.
std::optional<std::string> LoadBelow(const std::string& folder, const std::string& module) {
    if (folder.empty() || !engine::Files::IsPlainRelativePath(module)) return std::nullopt;
    return engine::Files::ReadText(folder + "/" + module + ".lua");
}

struct ConsoleApi {};

int Step(std::optional<int> frames, std::optional<double> seconds) {
    int n = frames.value_or(1);
    double dt = seconds.value_or(1.0 / 30.0);
    if (n < 0) throw engine::HostError("lobbyhost.step: frames must not be negative");
    if (dt < 0) throw engine::HostError("lobbyhost.step: seconds must not be negative");
    // Frames do not nest: a script called by a frame (a component, a timer) cannot run frames.
    static bool stepping = false;
    if (stepping) throw engine::HostError("lobbyhost.step cannot be called while a frame runs");
    stepping = true;
    struct Reset {
        ~Reset() { stepping = false; }
    } reset;
    engine::Runtime::Get().RunFrames(n, float(dt));
    return engine::Runtime::Get().frameCount();
}

void PressKey(const std::string& name) {
    static const std::pair<const char*, engine::KeyCode> keys[] = {
        {"Escape", engine::KeyCode::Escape},       {"Return", engine::KeyCode::Return},
        {"Space", engine::KeyCode::Space},         {"Backspace", engine::KeyCode::Backspace},
        {"Tab", engine::KeyCode::Tab},             {"UpArrow", engine::KeyCode::UpArrow},
        {"DownArrow", engine::KeyCode::DownArrow}, {"LeftArrow", engine::KeyCode::LeftArrow},
        {"RightArrow", engine::KeyCode::RightArrow}};
    for (const auto& [n, k] : keys)
        if (name == n) {
            engine::Runtime::Get().input.PressKey(k);
            return;
        }
    throw engine::HostError("lobbyhost.pressKey: unknown key \"" + name + "\"");
}

int RunLua(const LuaOptions& o) {
    SetUpHost(o.host);
    std::string scriptDir = fs::absolute(o.file).parent_path().lexically_normal().string();
    auto source = engine::Files::ReadText(o.file);
    if (!source) {
        std::cerr << "lobbyhost lua: cannot read " << o.file << "\n";
        return 2;
    }

    InstallLuaHost();
    // Content of a package: with bundle loading active the installed bundles are opened, as
    // start-up does once the content is up to date.
    bool content = !o.host.package.empty();
    if (content && Bundle::AssetBundleLoad::IsActiveBundleLoad()) Bundle::AssetBundleLoad::Instance().ReLoadAssetBundle();

    bool entryLocal = LoadBelow(scriptDir, kEntryModule).has_value();
    bool runEntry = entryLocal || (content && !Bundle::AssetBundleLoad::LoadLuaFile(kEntryModule).empty());
    if (!runEntry) engine::Log::Info("no common entry file: the script runs without it");
    // The console runs the entry chunk itself, so that its errors stop the run like the script's.
    LuaManager::RunCommonEntry = false;

    LuaManager::ExtraSource = [scriptDir](const std::string& name) { return LoadBelow(scriptDir, name); };
    auto args = o.args;
    LuaManager::ExportRegistrar = [scriptDir, args, file = o.file](luabind::State& lua) {
        RegisterAllLua(lua);
        lua.Bind<ConsoleApi>("lobbyhost")
            .Static<&Step>("step")
            .Static<&PressKey>("pressKey")
            .Static<&Zentrik::Game::GamePause::ApplicationPaused>("setPaused")
            .Constant("args", args)
            .Constant("script", file);
        lua.SetCallTracebacks(true);
    };

    LuaManager* manager = LuaManager::Instance();
    if (!manager->HasEnv()) throw engine::HostError("the Lua environment could not be created");
    try {
        if (runEntry) manager->DoString(LuaManager::kCommonEntryChunk, "");
        manager->DoString(*source, "@" + o.file);
    } catch (const luabind::LuaError& e) {
        std::fflush(stdout);
        std::cerr << "lobbyhost lua: " << e.what() << "\n";
        if (!e.traceback().empty()) std::cerr << e.traceback() << "\n";
        return 1;
    }
    std::fflush(stdout);
    engine::PreferenceStore::Save();
    return engine::Application::quitRequested ? engine::Application::quitExitCode : 0;
}

} // namespace

void AddLuaCommand(CLI::App& app, CommandList& out) {
    auto opts = std::make_shared<LuaOptions>();
    auto* sub = app.add_subcommand("lua", "runs a Lua file in a fully set-up host (the content developer's console)");
    AddHostOptions(*sub, opts->host, false);
    sub->add_option("file", opts->file, "the Lua file to run")->required();
    sub->add_option("args", opts->args, "arguments for the script (lobbyhost.args)");
    sub->footer(
        "The script sees every host class, the modules rapidjson, lpeg and protobuf.c, and the global\n"
        "lobbyhost: args, script, step([frames [, seconds]]) runs frames of the host (default one\n"
        "frame of 1/30 s), pressKey(name) presses a key for the next frame, setPaused(b) sends the\n"
        "app to the background and back. require finds modules\n"
        "below the script's folder first, then in the content (--package/--app-data). Put -- before\n"
        "script arguments that start with a dash.\n"
        "Exit status: 0 when the script ends, the app's status when it calls Application.Quit,\n"
        "1 on a Lua error (message and traceback on standard error), 2 when FILE cannot be read.");
    out.push_back({sub, [opts] { return RunLua(*opts); }});
}

} // namespace lobby
