#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "AssetUpdate/BundleDataConfig.h"
#include "bundles/BundleDependsLoad.h"
#include "engine/Asset.h"

namespace Bundle {

// The asset type names callers pass: "texture", "gameobject", "sound", "textasset", "asset",
// "scene". Sounds and textures have a bundle each; every other type shares its folder's bundle.
enum class LoadBundleType { texture = 0, gameobject = 1, sound = 2, textasset = 3, asset = 4, scene = 5 };

// The editor's loader of loose files: a path such as "assets/ui/main/login" to an asset.
using LoadResourcesDelegate = std::function<std::shared_ptr<engine::Asset>(const std::string& resPath)>;

// The facade through which the host reads content: resource paths and types to bundles and
// assets (the name map first, then the naming rules), and Lua sources, enciphered in bundles or
// loose files in the application data folder when bundle loading is off.
class AssetBundleLoad {
public:
    static AssetBundleLoad& Instance();

    // Current app and sub-game ids; no loading rule reads them.
    static inline int AppID = -1;
    static inline int GameID = -1;
    static void SetAppID(int appID) { AppID = appID; }
    static void SetGameID(int gameID) { GameID = gameID; }

    // Load from bundles: on every platform but the Windows and macOS editors, and on those when
    // the resource record's ActiveEditorBundleLoad is set.
    static bool IsActiveBundleLoad();

    // Builds a new bundle table from the data folder and reloads the name map.
    void ReLoadAssetBundle();
    // Called before every scene load; releases nothing.
    void ReleaseAllAssetBundle() {}
    void SetEditorModelLoadResourcesDelegate(LoadResourcesDelegate loadResDelegate) {
        LoadResourcesCallBack = std::move(loadResDelegate);
    }

    // The main entry for assets; `fileName` receives the asset name used.
    std::shared_ptr<engine::Asset> LoadResources(const std::string& resourcesPath, const std::string& assetType,
                                                 std::string& fileName);
    // From a named bundle; none for type "scene" (its bundle is open afterwards).
    std::shared_ptr<engine::Asset> LoadResources(const std::string& bundleName, const std::string& filePackageName,
                                                 const std::string& assetType);
    std::string SwithBundleName(const std::string& resPath, const std::string& assetType, std::string& loadFilename) const;
    static std::string GetBundleNameByType(const std::string& resourcesPath, const std::string& assetType);
    std::vector<std::string> TranslateBundleAssetName(const std::string& resName) const;

    // The folder of loose Lua sources: the application's data folder followed by "/".
    static std::string EditorLuaFilePath();
    // The loose-file path of a Lua source: EditorLuaFilePath() + fileName + ".lua".
    static std::string GetLuaFilePath(const std::string& fileName);
    // The text of the Lua source `filename` (a module path without extension, such as
    // "Zentrik/GameResources/LuaFile/GameModule/SoundManager"), or an empty text when the content
    // does not hold it: from its bundle, deciphered, or as a loose file when bundle loading is off.
    // Names that would leave the source folder (absolute paths, "..", "." or empty segments,
    // backslashes) are not looked up and give an empty text.
    static std::string LoadLuaFile(const std::string& filename);

    // The name-map key of a resource path: "assets_" + path without spaces, lowercased, "/" as "_".
    static std::string NameMapKey(const std::string& resPath);

    std::unique_ptr<BundleDependsLoad> mBundleDependsLoad;
    std::unordered_map<std::string, BundleNameXMLData> BundlePathSwithDic;
    LoadResourcesDelegate LoadResourcesCallBack;

    // Drops the table and the name map (tests).
    static void ResetForTests();

private:
    AssetBundleLoad() = default;
    int sceneSource_ = 0;
    // Tables replaced by a later ReLoadAssetBundle: kept for the life of the process.
    std::vector<std::unique_ptr<BundleDependsLoad>> retiredTables_;
};

} // namespace Bundle
