/*
 * Keeps the table of open bundles: it opens a bundle file with its dependencies on first request,
 * caches the assets taken from it and drops it after a spell without use. The constructor reads
 * the manifest, whose list decides which names can be requested, and starts a task that opens the
 * listed bundles over several frames. GetBundleAsset stamps the use time that ReleaseAssetBundle
 * later compares with the clock. Requests and the preloading task fill the same LoadBundleDic, so
 * whichever comes first opens the bundle.
 */
#include "bundles/BundleDependsLoad.h"

#include <algorithm>

#include "AssetUpdate/BundleCommon.h"
#include "core/InstanceManager.h"
#include "engine/Application.h"
#include "engine/FrameTask.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

using engine::Application;

namespace Bundle {

float BundleClock() { return float(engine::Runtime::Get().time.realtimeSinceStartup); }

// Creation counts as a use, so a bundle opened by preloading or as a dependency also gets the full
// UnUsedTime before release.
BundleDependsData::BundleDependsData(std::string keyName, std::shared_ptr<engine::AssetBundle> bundle,
                                     std::optional<std::vector<std::string>> depends)
    : mBundleKeyName(std::move(keyName)),
      mAssetBundle(std::move(bundle)),
      PreUsedGameTime(BundleClock()),
      DependsAssetGroup(std::move(depends)) {}

std::shared_ptr<engine::Asset> BundleDependsData::LoadBundleAsset(const std::string& assetName) {
    if (auto it = mAllAssetsDic.find(assetName); it != mAllAssetsDic.end()) return it->second;
    // There is no bundle when its file did not open or the record was released. Misses are not
    // cached, so a later call tries again.
    if (!mAssetBundle || !mAssetBundle->Contains(assetName)) return nullptr;
    auto asset = mAssetBundle->LoadAsset(assetName);
    if (asset) mAllAssetsDic[assetName] = asset;
    return asset;
}

void BundleDependsData::UpdateBundleUsedTime() { PreUsedGameTime = BundleClock(); }

void BundleDependsData::SetAssetBundle(std::shared_ptr<engine::AssetBundle> mAB, const std::string&) {
    mAssetBundle = std::move(mAB);
}

void BundleDependsData::ReleaseResource() {
    mAllAssetsDic.clear();
    if (mAssetBundle) mAssetBundle->Unload(false);
    mAssetBundle.reset();
    DependsAssetGroup.reset();
}

std::optional<std::string> BundleDependsLoad::BundleFile(const std::string& name) {
    if (!engine::Files::IsPlainRelativePath(name)) return std::nullopt;
    return Application::persistentDataPath + "/" + name;
}

std::shared_ptr<engine::AssetBundle> BundleDependsLoad::DecriptAssetBundle(const std::string& path) {
    auto p = Application::platform;
    std::string error;
    std::shared_ptr<engine::AssetBundle> bundle;
    if (p == engine::RuntimePlatform::IPhonePlayer || p == engine::RuntimePlatform::WindowsEditor) {
        auto bytes = engine::Files::ReadBytes(path);
        if (!bytes) {
            engine::Log::Error("bundle file missing: " + path);
            return nullptr;
        }
        // Changes the bytes in place, so it must come before LoadFromMemory; the other platforms
        // open the file as it is.
        BundleCommon::BCutEncrypt(*bytes);
        bundle = engine::AssetBundle::LoadFromMemory(std::move(*bytes), &error);
    } else {
        if (!engine::Files::Exists(path)) {
            engine::Log::Error("bundle file missing: " + path);
            return nullptr;
        }
        bundle = engine::AssetBundle::LoadFromFile(path, &error);
    }
    if (!bundle) engine::Log::Error("cannot open bundle " + path + (error.empty() ? "" : ": " + error));
    return bundle;
}

namespace {
// The task can outlive the table, so both flags are shared and the table pointer is used only
// after alive reads true. Seven unopened bundles take three turns of 3, 3 and 1. A turn counts
// LoadAssetBundle calls, not files: dependencies opened along the way are extra, and names already
// in the table cost nothing.
engine::FrameTask Preload(BundleDependsLoad* table, std::shared_ptr<bool> alive, std::shared_ptr<bool> done) {
    int openedThisFrame = 0;
    for (size_t i = 0; *alive && i < table->AllAssetBundleGroup.size(); ++i) {
        const std::string name = table->AllAssetBundleGroup[i];
        if (table->LoadBundleDic.count(name)) continue;
        table->LoadAssetBundle(name, "gameobject");
        if (++openedThisFrame == 3) {
            openedThisFrame = 0;
            co_await engine::NextFrame{};
        }
    }
    if (*alive) *done = true;
}
} // namespace

BundleDependsLoad::BundleDependsLoad() {
    std::string manifestPath = Application::persistentDataPath + "/Assetbundle_" + ContentPlatformName(BundleCommon::CurrentPlantForm());
    if (!engine::Files::Exists(manifestPath)) {
        *preloadDone_ = true;
        return;
    }
    auto bundle = DecriptAssetBundle(manifestPath);
    if (bundle) MainBundleManifest = bundle->LoadAsset<engine::AssetBundleManifest>(engine::BundleFormat::kManifestName);
    if (!MainBundleManifest) {
        engine::Log::Error("the manifest bundle " + manifestPath + " holds no \"AssetBundleManifest\"; no bundle can be loaded");
        if (bundle) bundle->Unload(false);
        *preloadDone_ = true;
        return;
    }
    for (auto name : MainBundleManifest->GetAllAssetBundles()) {
        // GetBundleNameByType makes names without spaces, so the listed names lose theirs too;
        // LoadAssetBundle compares them exactly.
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        AllAssetBundleGroup.push_back(std::move(name));
    }
    bundle->Unload(false);
    MonoInstance::Instance()->StartTask(Preload(this, alive_, preloadDone_));
}

BundleDependsLoad::~BundleDependsLoad() { *alive_ = false; }

std::shared_ptr<BundleDependsData> BundleDependsLoad::GetBundleAsset(const std::string& bundlePath, const std::string& assetType) {
    std::shared_ptr<BundleDependsData> data;
    if (auto it = LoadBundleDic.find(bundlePath); it != LoadBundleDic.end()) data = it->second;
    else data = LoadAssetBundle(bundlePath, assetType);
    if (!data) return nullptr;
    UpdateBundleUsedTime(bundlePath);
    return data;
}

std::shared_ptr<BundleDependsData> BundleDependsLoad::LoadAssetBundle(const std::string& bundlePath, const std::string& assetType) {
    if (auto it = LoadBundleDic.find(bundlePath); it != LoadBundleDic.end()) return it->second;
    // With no manifest the list is empty, so this test also keeps a null MainBundleManifest from
    // being used below.
    if (std::find(AllAssetBundleGroup.begin(), AllAssetBundleGroup.end(), bundlePath) == AllAssetBundleGroup.end() ||
        bundlePath.find('#') != std::string::npos)
        return nullptr;
    auto file = BundleFile(bundlePath);
    if (!file) {
        engine::Log::Error("refused bundle name \"" + bundlePath + "\": not a plain path inside the data folder");
        return nullptr;
    }
    auto deps = MainBundleManifest->GetAllDependencies(bundlePath);
    for (auto& dep : deps) {
        if (LoadBundleDic.count(dep)) continue;
        auto depFile = BundleFile(dep);
        if (!depFile) {
            engine::Log::Error("refused bundle name \"" + dep + "\": not a plain path inside the data folder");
            continue;
        }
        // Stored even when the file did not open, so later requests find the record instead of
        // trying the file again. A dependency's record has no list of its own, so using it stamps
        // only itself.
        LoadBundleDic[dep] = std::make_shared<BundleDependsData>(dep, DecriptAssetBundle(*depFile), std::nullopt);
    }
    auto data = std::make_shared<BundleDependsData>(*file, DecriptAssetBundle(*file), deps);
    LoadBundleDic[bundlePath] = data;
    return data;
}

void BundleDependsLoad::UpdateBundleUsedTime(const std::string& bundleName) {
    auto it = LoadBundleDic.find(bundleName);
    if (it == LoadBundleDic.end()) return;
    float now = BundleClock();
    it->second->PreUsedGameTime = now;
    // Dependencies are stamped too, or a shared bundle could be released while a bundle that needs
    // it is in use.
    if (it->second->DependsAssetGroup)
        for (auto& dep : *it->second->DependsAssetGroup)
            if (auto d = LoadBundleDic.find(dep); d != LoadBundleDic.end()) d->second->PreUsedGameTime = now;
}

void BundleDependsLoad::ReleaseAssetBundle(bool) {
    engine::Log::Info("释放资源");
    float now = BundleClock();
    // Names are gathered first because erasing inside this loop would invalidate its iterator.
    // With UnUsedTime 5, a bundle last used at 10.0 stays at 15.0, as the test is strict, and goes
    // at 15.5.
    for (auto& [name, data] : LoadBundleDic)
        if (now - data->PreUsedGameTime > float(UnUsedTime)) mRemoveTempBundleDataGroup.push_back(name);
    if (mRemoveTempBundleDataGroup.empty()) return;
    for (auto& name : mRemoveTempBundleDataGroup) {
        auto it = LoadBundleDic.find(name);
        if (it == LoadBundleDic.end()) continue;
        // This copy keeps the record alive after the erase, until ReleaseResource has run.
        auto data = it->second;
        LoadBundleDic.erase(it);
        data->ReleaseResource();
    }
    mRemoveTempBundleDataGroup.clear();
}

} // namespace Bundle
