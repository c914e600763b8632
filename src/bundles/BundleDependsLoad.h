#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Asset.h"
#include "engine/bundle/AssetBundle.h"

namespace Bundle {

// One open bundle with the assets already loaded from it.
class BundleDependsData {
public:
    BundleDependsData(std::string keyName, std::shared_ptr<engine::AssetBundle> bundle,
                      std::optional<std::vector<std::string>> depends);

    // The cached asset, or the asset loaded and cached; none when the bundle lacks it.
    std::shared_ptr<engine::Asset> LoadBundleAsset(const std::string& assetName);
    void UpdateBundleUsedTime();
    void SetAssetBundle(std::shared_ptr<engine::AssetBundle> mAB, const std::string& assetType);
    // Empties the cache and unloads the bundle, keeping the objects already loaded.
    void ReleaseResource();

    std::string mBundleKeyName;
    std::shared_ptr<engine::AssetBundle> mAssetBundle;  // none for a bundle whose file did not open
    std::map<std::string, std::shared_ptr<engine::Asset>> mAllAssetsDic;
    float PreUsedGameTime = 0.f;
    std::optional<std::vector<std::string>> DependsAssetGroup;
};

// The table of open bundles, built from the manifest bundle of the data folder. Bundles open on
// demand (with every dependency) and through a preloading task, three per frame.
class BundleDependsLoad {
public:
    // Builds the table: reads the manifest bundle "Assetbundle_" + platform name and starts the
    // preloading task on the update library's host node. Without a usable manifest the table
    // stays empty (logged) and every request gives none.
    BundleDependsLoad();
    ~BundleDependsLoad();

    std::shared_ptr<BundleDependsData> GetBundleAsset(const std::string& bundlePath, const std::string& assetType);
    std::shared_ptr<BundleDependsData> LoadAssetBundle(const std::string& bundlePath, const std::string& assetType);
    // Opens one bundle file, unscrambling it in memory on iOS and the Windows editor.
    static std::shared_ptr<engine::AssetBundle> DecriptAssetBundle(const std::string& path);
    void UpdateBundleUsedTime(const std::string& bundleName);
    // Releases the bundles unused for more than UnUsedTime seconds of real time.
    void ReleaseAssetBundle(bool isForceRelease);
    void ReleaseAllAssetBundle() {}
    void ReleaseAssetBundle(const std::string&) {}
    // Whether the preloading walk has opened every bundle of the manifest.
    bool PreloadDone() const { return *preloadDone_; }

    std::vector<std::string> AllAssetBundleGroup;
    std::shared_ptr<engine::AssetBundleManifest> MainBundleManifest;
    std::map<std::string, std::shared_ptr<BundleDependsData>> LoadBundleDic;
    int UnUsedTime = 5;

private:
    // The file of bundle `name` in the data folder, or nullopt for a name that is not a plain
    // relative path (such a name never leads outside the data folder).
    static std::optional<std::string> BundleFile(const std::string& name);
    std::vector<std::string> mRemoveTempBundleDataGroup;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<bool> preloadDone_ = std::make_shared<bool>(false);
};

// Real seconds since start, as the table's use times count them.
float BundleClock();

} // namespace Bundle
