#pragma once
// The content source of lobbypack: a folder of Lua sources, node templates, scenes, textures,
// sounds and data files, and its description "content.json" (format in ContentFormatHelp()).
// Reading it checks everything the build's formats and the host's loader rely on, so that a
// build that starts never stops half-way because of bad input.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lobbypack {

// Bad input: the message names the file and the problem.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The values of the app that the build needs (from the app package, else from content.json).
struct AppValues {
    std::string version;                // app version: names the server folder "AssetUpdate<version>"
    std::string cipherKey, cipherIV;    // cipher of the Lua sources
    std::optional<int> appGameID;       // scrambling key (low 8 bits) of bundle files
    bool appGameIDFromPackage = false;  // taken from the package's resource record
};

// One file of a bundle.
struct SourceAsset {
    std::string file;          // path below the source folder ("Zentrik/.../LuaCommon.lua")
    std::string resourcePath;  // what the host asks for: file without its kind's ending
    std::string assetName;     // name inside the bundle (last segment, or the rename)
    std::string type;          // "textasset", "gameobject", "scene", "texture", "sound", "asset"
    bool lua = false;          // a Lua source: enciphered on the way in
};

struct SourceBundle {
    std::string name;     // bundle name (a plain relative path, lowercase)
    std::string folder;   // source folder of the bundle
    bool recursive = false;
    std::vector<std::string> dependencies;  // bundle names, direct
    std::vector<SourceAsset> assets;        // in file-name order
    std::string dataName;                   // its entry name in the version file
};

// A name-map entry that the loader needs: the resource is not where the naming rule looks.
struct NameMapEntry {
    std::string resName;     // "assets_" + resource path, spaces removed, lowercased, "/" as "_"
    std::string bundleName;
    std::string newFileName;
};

struct ContentSource {
    std::string root;               // the source folder (absolute)
    std::vector<SourceBundle> bundles;
    std::vector<NameMapEntry> nameMap;
    std::vector<std::string> unusedFiles;  // files of the folder that no bundle takes
    AppValues app;                  // the "app" section of content.json (may be partial)
};

// Reads content.json and the folder: bundles, their assets, the name-map entries. Checks the
// description and every name against the formats (throws InputError); file contents are checked
// by the build as it reads them.
ContentSource ReadContentSource(const std::string& folder);

// Helpers shared with the build.
std::string LowerAscii(std::string s);
// The bundle the loader's naming rule gives a resource of that type.
std::string FallbackBundleName(const std::string& resourcePath, const std::string& type);
// The name-map key of a resource path.
std::string NameMapKey(const std::string& resourcePath);
// Whether `name` can be an entry of the version file / name map (escaped, a valid element name).
bool IsStorableEntryName(const std::string& name);

// The description of content.json for --help and the README.
const char* ContentFormatHelp();

} // namespace lobbypack
