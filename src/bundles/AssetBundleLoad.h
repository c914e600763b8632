#pragma once
#include <string>

namespace Bundle {

// The facade through which the host reads content. This build reads Lua sources as loose files
// below the application's data folder; loading from bundles is added with the bundle loader.
class AssetBundleLoad {
public:
    // Current app and sub-game ids; no loading rule reads them.
    static inline int AppID = -1;
    static inline int GameID = -1;
    static void SetAppID(int appID) { AppID = appID; }
    static void SetGameID(int gameID) { GameID = gameID; }

    // Loading from bundles is active (false in this build: sources are loose files).
    static bool IsActiveBundleLoad() { return false; }

    // The folder of loose Lua sources: the application's data folder followed by "/".
    static std::string EditorLuaFilePath();
    // The loose-file path of a Lua source: EditorLuaFilePath() + fileName + ".lua".
    static std::string GetLuaFilePath(const std::string& fileName);

    // The text of the Lua source `filename` (a module path without extension, such as
    // "Zentrik/GameResources/LuaFile/GameModule/SoundManager"), or an empty text when the content
    // does not hold it. Names that would leave the source folder (absolute paths, "..", "."
    // or empty segments, backslashes) are not looked up and give an empty text.
    static std::string LoadLuaFile(const std::string& filename);
};

} // namespace Bundle
