// lobbypack: the content build of the lobby host, and a local server for its output.
#include <algorithm>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "app/lobbypack/ContentBuild.h"
#include "app/lobbypack/ContentSource.h"
#include "app/lobbypack/Serve.h"
#include "engine/Log.h"

// Turns the command line into a call of RunBuild or RunServe and the outcome into the exit status.
// Options are bound to variables of this function, so parsing fills a BuildOptions or a
// ServeOptions directly, and the chosen command then receives its struct. Serving returns
// RunServe's own status. Building reports failure by exception, which is turned here into a
// message on stderr and status 1.
int main(int argc, char** argv) {
    CLI::App app{"lobbypack: builds the downloadable content of a lobby app (bundles, manifest, name map, version file, "
                 "version token, LZMA copies for the update server and the app package) and serves it locally."};
    app.set_version_flag("--version", std::string("lobbypack ") + LOBBY_VERSION);
    // Exactly one subcommand must be given. After a successful parse, "not serve" therefore means
    // build, which the code after the parse relies on.
    app.require_subcommand(1);
    app.footer("Run 'lobbypack build --help' or 'lobbypack serve --help' for each command.");

    // CLI11 keeps references to these variables and writes to them during parse(), so they must
    // outlive it. Their values at registration are also the defaults that the help shows.
    lobbypack::BuildOptions build;
    std::string platform = "WindowsPlayer";
    bool verbose = false;
    auto* b = app.add_subcommand("build", "build the content of one platform from a content source folder");
    b->add_option("SOURCE", build.source, "content source folder (holds content.json)")->required();
    b->add_option("-o,--out", build.out,
                  "output folder: <out>/<platform>/ gets the bundles, the manifest bundle, BundlePathFile.cfg, "
                  "VersionConfig.Cfg and VersionMd5File.txt; <out>/AssetUpdate<version>/<platform>/ is the server "
                  "folder (the \"_compress\" LZMA copies, BundlePathFile.cfg_Compress, VersionConfig.Cfg_Compress, "
                  "VersionMd5File.txt)")
        ->required();
    // The match is exact, including case: "android" is a parse error. Only these three spellings
    // reach ParseContentPlatform below.
    b->add_option("--platform", platform, "content platform: Android, IPhonePlayer or WindowsPlayer")
        ->check(CLI::IsMember({"Android", "IPhonePlayer", "WindowsPlayer"}))
        ->capture_default_str();
    b->add_flag("--editor", build.editor,
                "WindowsPlayer content for the Windows editor: bundle files scrambled like IPhonePlayer's");
    b->add_option("-p,--package", build.package,
                  "app package folder: the version, cipher key and IV (settings.json) and the app id (its resource "
                  "record) come from it, and its Content/ folder gets the same files as the server folder");
    b->add_flag("--changed-only", build.changedOnly,
                "leave bundles whose bytes equal those recorded in the previous build's <out>/<platform>/VersionConfig.Cfg "
                "(and whose files are all still there) as they are: no rewrite, no recompression");
    auto* url = b->add_option("--notice-url", build.noticeUrl,
                              "publish an upgrade notice (NewVersionFile.txt in the server folder): the new app's http(s) "
                              "address; without it a notice of an earlier build is removed");
    auto* tips = b->add_option("--notice-tips", build.noticeTips, "the text of the upgrade notice shown to the user");
    // The two options require each other, so giving just one of them is a parse error and a notice
    // never lacks its address or its text.
    url->needs(tips);
    tips->needs(url);
    // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 1, and
    // turns 32 into 8. This must come before capture_default_str(), which copies the value into
    // the help. The cap of 8 applies to the default only: -j 32 is accepted.
    build.jobs = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    b->add_option("-j,--jobs", build.jobs, "threads that make the LZMA copies (default: the processors, at most 8)")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    b->add_flag("-q,--quiet", build.quiet, "no progress lines");
    b->add_flag("-v,--verbose", verbose, "also show the host libraries' log messages");
    // The std::string is needed because two C strings cannot be joined with +.
    b->footer(std::string(lobbypack::ContentFormatHelp()) +
              "\n\nOUTPUT\n"
              "  Bundle N is the file N (a zip with an asset index); the version file lists every bundle and the\n"
              "  manifest bundle \"Assetbundle_<platform>\" with the MD5 of its file (lower-case hex), the size of its\n"
              "  LZMA copy and its dependencies; the version token is the MD5 of the version file. Lua sources are\n"
              "  stored enciphered (Base64 of AES-128-CBC with the package's key and IV). In the server and package\n"
              "  folders the token is written last.\n"
              "Exit status: 0 on success, 1 on bad input or a failed write (nothing is written for bad input).\n");

    lobbypack::ServeOptions serve;
    auto* s = app.add_subcommand("serve", "serve a folder over HTTP (for testing updates locally)");
    s->add_option("FOLDER", serve.folder, "folder to serve, e.g. the --out folder of a build")->required();
    // No range check here: 70000 parses, and RunServe then refuses it with status 1.
    s->add_option("--port", serve.port, "TCP port; 0 picks a free one")->capture_default_str();
    s->add_option("--host", serve.host, "address to listen on")->capture_default_str();
    s->footer("Prints \"lobbypack: serving FOLDER at http://HOST:PORT/\" once it listens, then one line per request\n"
              "(method, path, status). Paths outside FOLDER are refused (403). Stops on SIGINT or SIGTERM with status 0.\n"
              "Point the app's OutServerUrl at the printed URL: the update reads <URL>AssetUpdate<version>/<platform>/.\n");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version also arrive here as exceptions; exit() prints their text and
        // returns 0, while real parse errors give a nonzero status.
        return app.exit(e);
    }

    if (s->parsed()) return lobbypack::RunServe(serve, std::cout, std::cerr);

    engine::Log::SetEchoToStderr(verbose);
    lobbypack::ParseContentPlatform(platform, build.platform);
    // InputError derives from std::runtime_error, so its handler must stay ahead of the
    // std::exception one; otherwise bad input would be reported as a write error.
    try {
        lobbypack::RunBuild(build, std::cout);
        return 0;
    } catch (const lobbypack::InputError& e) {
        std::cerr << "lobbypack: error: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "lobbypack: error while writing: " << e.what() << "\n";
        return 1;
    }
}
