#pragma once
// The content build: from a content source folder, for one content platform, the bundles, the
// manifest bundle, the name map, the version file and the version token, and their LZMA
// "_compress" copies in the server folder and in the app package's content folder.
#include <iosfwd>
#include <string>

#include "AssetUpdate/BundleCommon.h"

namespace lobbypack {

struct BuildOptions {
    std::string source;   // content source folder (with content.json)
    std::string out;      // output folder
    Bundle::ContentPlatform platform = Bundle::ContentPlatform::WindowsPlayer;
    bool editor = false;  // WindowsPlayer content for the Windows editor: bundles scrambled
    std::string package;  // app package folder: its values, and its Content/ gets a copy
    bool changedOnly = false;
    std::string noticeUrl, noticeTips;  // upgrade notice "NewVersionFile.txt"
    bool quiet = false;   // no progress lines
    int jobs = 4;         // threads making the LZMA copies
};

struct BuildResult {
    std::string plainFolder;    // <out>/<platform>: bundles and the plain files
    std::string serverFolder;   // <out>/AssetUpdate<version>/<platform>
    std::string packageFolder;  // <package>/Content, or ""
    std::string token;          // the version token
    int bundles = 0, written = 0, unchanged = 0, nameMapEntries = 0;
};

// Runs the build, printing progress to `progress`. Throws lobbypack::InputError on bad input
// (nothing written then) and engine::HostError when writing fails.
BuildResult RunBuild(const BuildOptions& options, std::ostream& progress);

// Parses "Android", "IPhonePlayer" or "WindowsPlayer".
bool ParseContentPlatform(const std::string& text, Bundle::ContentPlatform& out);

} // namespace lobbypack
