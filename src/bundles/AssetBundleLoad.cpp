/*
 * Turns a resource path and a type name into a bundle name and an asset name, then fetches the
 * asset from the bundle table or, when a delegate is set, through that delegate. SwithBundleName
 * does the naming: it tries the name map, then falls back on the rule in GetBundleNameByType.
 * ReLoadAssetBundle must run before bundles can be read, since it builds the table, the map and
 * the scene source. Lua sources use the same naming but skip the delegate and are deciphered at
 * the end.
 */
#include "bundles/AssetBundleLoad.h"

#include <algorithm>

#include "AssetUpdate/BundleCommon.h"
#include "AssetUpdate/BundleXmlNameEditor.h"
#include "bundles/BundleAssets.h"
#include "crypto/AES_CBCEncodeForLua.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/scenes/SceneLoader.h"

using engine::Application;

namespace Bundle {

namespace {
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
std::string NoSpaces(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}
bool IsOwnBundleType(const std::string& t) { return t == "sound" || t == "texture"; }
} // namespace

AssetBundleLoad& AssetBundleLoad::Instance() {
    static AssetBundleLoad* instance = new AssetBundleLoad();
    return *instance;
}

bool AssetBundleLoad::IsActiveBundleLoad() {
    auto p = Application::platform;
    if (p == engine::RuntimePlatform::WindowsEditor || p == engine::RuntimePlatform::OSXEditor)
        return BundleCommon::LoadGameResData().ActiveEditorBundleLoad;
    return true;
}

void AssetBundleLoad::ReLoadAssetBundle() {
    // The old table's bundles stay open (assets taken from them live on); the new table opens
    // its own. The old table is kept, not freed, so its bundles and preloading stay alive.
    if (mBundleDependsLoad) retiredTables_.push_back(std::move(mBundleDependsLoad));
    // The factories go in before the new table opens its first bundle, so textures and sounds can
    // be made from the start.
    InstallBundleAssetSupport();
    mBundleDependsLoad = std::make_unique<BundleDependsLoad>();
    // Cleared before reading, so a map that fails to load leaves no stale entries and lookups fall
    // back on the naming rule.
    BundlePathSwithDic.clear();
    std::string nameMap = Application::persistentDataPath + "/" + BundleCommon::BundlePathFile;
    try {
        BundlePathSwithDic = BundleXmlNameEditor::LoadAllDataGroup(nameMap);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("cannot read the name map: ") + e.what());
    }
    // Scenes load by name from the open bundles.
    if (!sceneSource_) {
        sceneSource_ = engine::SceneLoader::AddSceneSource([](const std::string& name) -> std::shared_ptr<engine::SceneAsset> {
            return std::dynamic_pointer_cast<engine::SceneAsset>(engine::AssetBundle::FindInLoadedBundles(name, "scene"));
        });
    }
}

// For example "UI/Main Hall/Login" gives "assets_ui_mainhall_login". The map's keys must have this
// form for SwithBundleName to find them.
std::string AssetBundleLoad::NameMapKey(const std::string& resPath) {
    std::string key = Lower(NoSpaces("assets_" + resPath));
    std::replace(key.begin(), key.end(), '/', '_');
    return key;
}

// With "UI/Main/Login", type "gameobject" drops the last segment and gives
// "assets/ui/main.package", while "texture" keeps it and gives "assets/ui/main/login.package". A
// path without a slash is kept whole for every type.
std::string AssetBundleLoad::GetBundleNameByType(const std::string& resourcesPath, const std::string& assetType) {
    std::string s = NoSpaces(Lower(resourcesPath));
    if (!IsOwnBundleType(assetType)) {
        size_t slash = s.find_last_of('/');
        if (slash != std::string::npos && slash > 0) s = s.substr(0, slash);
    }
    return "assets/" + s + ".package";
}

// Writes loadFilename only on a map hit; otherwise it keeps what the caller put there, so callers
// first fill it with the path's last segment.
std::string AssetBundleLoad::SwithBundleName(const std::string& resPath, const std::string& assetType, std::string& loadFilename) const {
    if (!BundlePathSwithDic.empty()) {
        if (auto it = BundlePathSwithDic.find(NameMapKey(resPath)); it != BundlePathSwithDic.end()) {
            loadFilename = it->second.newFileName;
            return Lower(it->second.BundleName);
        }
    }
    return Lower(GetBundleNameByType(resPath, assetType));
}

std::shared_ptr<engine::Asset> AssetBundleLoad::LoadResources(const std::string& resourcesPath, const std::string& assetType,
                                                              std::string& fileName) {
    size_t slash = resourcesPath.find_last_of('/');
    fileName = slash == std::string::npos ? resourcesPath : resourcesPath.substr(slash + 1);
    std::string bundle = SwithBundleName(resourcesPath, assetType, fileName);
    // assetType is const, so this picks the overload that takes a bundle name; a modifiable string
    // as third argument would pick this method again.
    if (!LoadResourcesCallBack) return LoadResources(bundle, fileName, assetType);
    std::string path = bundle;
    // The delegate gets a path without the suffix: bundle "assets/ui/main.package" and name
    // "Login" become "assets/ui/main/Login". For sounds and textures the naming rule has already
    // put the name in the bundle path.
    if (auto pos = path.find(".package"); pos != std::string::npos) path.erase(pos, 8);
    if (!IsOwnBundleType(assetType)) path += "/" + fileName;
    return LoadResourcesCallBack(path);
}

std::shared_ptr<engine::Asset> AssetBundleLoad::LoadResources(const std::string& bundleName, const std::string& filePackageName,
                                                              const std::string& assetType) {
    if (!mBundleDependsLoad) {
        engine::Log::Error("asset requested before the bundle table was built: " + bundleName);
        return nullptr;
    }
    auto data = mBundleDependsLoad->GetBundleAsset(bundleName, assetType);
    // A scene request returns none even when it succeeds: its effect is the open bundle, where the
    // scene source looks the scene up by name.
    if (!data || assetType == "scene") return nullptr;
    return data->LoadBundleAsset(Lower(filePackageName));
}

std::vector<std::string> AssetBundleLoad::TranslateBundleAssetName(const std::string& resName) const {
    std::vector<std::string> out;
    // Matches keys that end in resName, compared as given with no change of case or slashes. The
    // size test comes first because the subtraction would wrap round for a shorter key. Several
    // hits come in no fixed order.
    for (auto& [key, entry] : BundlePathSwithDic)
        if (key.size() >= resName.size() && key.compare(key.size() - resName.size(), resName.size(), resName) == 0)
            out.push_back(entry.newFileName);
    if (out.empty()) out.push_back(resName);
    return out;
}

std::string AssetBundleLoad::EditorLuaFilePath() { return Application::dataPath + "/"; }

std::string AssetBundleLoad::GetLuaFilePath(const std::string& fileName) { return EditorLuaFilePath() + fileName + ".lua"; }

std::string AssetBundleLoad::LoadLuaFile(const std::string& filename) {
    // A module name comes from scripts: it must name a file inside the source folder.
    if (!engine::Files::IsPlainRelativePath(filename)) {
        engine::Log::Warning("Lua module name refused (outside the source folder): " + filename);
        return {};
    }
    if (!IsActiveBundleLoad()) {
        auto text = engine::Files::ReadText(GetLuaFilePath(filename));
        return text ? std::move(*text) : std::string();
    }
    auto& self = Instance();
    size_t slash = filename.find_last_of('/');
    std::string assetName = slash == std::string::npos ? filename : filename.substr(slash + 1);
    std::string bundle = self.SwithBundleName(filename, "textasset", assetName);
    auto text = std::dynamic_pointer_cast<engine::TextAsset>(self.LoadResources(bundle, assetName, "textasset"));
    if (!text) return {};
    try {
        AES_CBCEncodeForLua cipher;  // with the package's key and IV
        return cipher.Decode(text->text());
    } catch (const std::exception& e) {
        engine::Log::Error("cannot decipher Lua source " + filename + ": " + e.what());
        return {};
    }
}

void AssetBundleLoad::ResetForTests() {
    auto& self = Instance();
    self.mBundleDependsLoad.reset();
    self.retiredTables_.clear();
    self.BundlePathSwithDic.clear();
    self.LoadResourcesCallBack = nullptr;
    // Zero means no scene source is registered, so setting it below lets the next
    // ReLoadAssetBundle add one again.
    if (self.sceneSource_) engine::SceneLoader::RemoveSceneSource(self.sceneSource_);
    self.sceneSource_ = 0;
}

} // namespace Bundle
