/*
 * Loads the app's resource record once and derives from it the paths, URLs, packaging decisions
 * and XOR key that the content update shares. The state is static: the record, the map of game
 * folders and the packaging tags are filled on first use and kept until they are reset. Init has
 * to run before RemoteUrl, which joins the two strings Init sets. SwithGameResPath and IsPackage
 * need no such call, as they load the record themselves.
 */
#include "AssetUpdate/BundleCommon.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/BuiltInResources.h"
#include "engine/HostError.h"

namespace fs = std::filesystem;
using engine::Application;
using engine::RuntimePlatform;

namespace Bundle {

std::string BundleCommon::BundleConfigPath;
std::string BundleCommon::AssetUpdateFolder;
std::optional<GameResDataBase> BundleCommon::mGameResDataBase;
std::optional<OrderedStringMap> BundleCommon::LoadResPathDic;
std::vector<std::string> BundleCommon::mDifPathGroup;
std::optional<std::string> BundleCommon::IncludeAppid;
std::optional<std::vector<std::string>> BundleCommon::IncludeGameidStr;

namespace {
double SystemNowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
} // namespace
double (*BundleCommon::NowSeconds)() = SystemNowSeconds;

const char* ContentPlatformName(ContentPlatform p) {
    switch (p) {
    case ContentPlatform::IPhonePlayer: return "IPhonePlayer";
    case ContentPlatform::Android: return "Android";
    case ContentPlatform::WindowsPlayer: return "WindowsPlayer";
    }
    // Reached when the value is none of the enumerators, which a cast can produce; such a value
    // gets the desktop name.
    return "WindowsPlayer";
}

const GameResDataBase& BundleCommon::LoadGameResData() {
    // The returned reference points into this cache, so it must not be used after
    // CleanUpGameResData or ResetForTests.
    if (mGameResDataBase) return *mGameResDataBase;
    auto appId = engine::BuiltInResources::LoadText("AppID");
    if (!appId) throw engine::HostError("the built-in resource \"AppID\" is missing from " + Application::builtInPath);
    // The text is appended as it stands: "7" gives "GameResData/GameResDataBase_AppID7", and a
    // stray space or line break would become part of the resource name.
    std::string path = "GameResData/GameResDataBase_AppID" + *appId;
    std::optional<nlohmann::json> doc;
    try {
        doc = engine::BuiltInResources::LoadJson(path);
    } catch (const engine::HostError&) {
        throw;
    }
    if (!doc) throw engine::HostError("the built-in resource record \"" + path + "\" is missing from " + Application::builtInPath);
    // The cache is set after parsing has succeeded. A failure above or in FromJson leaves it
    // empty, and the next call tries the load again.
    mGameResDataBase = GameResDataBase::FromJson(*doc);
    return *mGameResDataBase;
}

void BundleCommon::CleanUpGameResData() {
    mGameResDataBase.reset();
    // The map is derived from the record, so it is dropped with it. mDifPathGroup can stay,
    // because SwithGameResPath clears and refills it whenever it rebuilds the map.
    LoadResPathDic.reset();
}

void BundleCommon::Init(const std::string& serverUrl) {
    // Loading first makes a missing record end Init before either path string has changed.
    LoadGameResData();
    BundleConfigPath = serverUrl;
    AssetUpdateFolder = "AssetUpdate" + Application::version;
}

ContentPlatform BundleCommon::CurrentPlantForm() {
    switch (Application::platform) {
    case RuntimePlatform::IPhonePlayer: return ContentPlatform::IPhonePlayer;
    case RuntimePlatform::Android: return ContentPlatform::Android;
    // Editors and the Linux desktop build land here too and use the Windows content.
    default: return ContentPlatform::WindowsPlayer;
    }
}

std::string BundleCommon::RemoteUrl() {
    // No separator is put after BundleConfigPath, so the URL given to Init has to end with "/".
    // Version "1.2.0" on Android then gives that URL + "AssetUpdate1.2.0/Android".
    return BundleConfigPath + AssetUpdateFolder + "/" + ContentPlatformName(CurrentPlantForm());
}

std::string BundleCommon::UserVersionPath() { return Application::persistentDataPath + "/" + MainVersionFile; }
std::string BundleCommon::UserVersionMd5FilePath() { return Application::persistentDataPath + "/" + VersionMD5File; }

std::string BundleCommon::GetRandomUrl(bool isGetRemoteUrl) {
    // The query is meant for server requests; other URLs get nothing appended.
    if (!isGetRemoteUrl) return "";
    // Nearest whole second, halves to even (the default rounding mode).
    auto seconds = static_cast<long long>(std::nearbyint(NowSeconds()));
    return "?" + std::to_string(seconds);
}

std::string BundleCommon::TranslationLocalWwwUrl(const std::string& url) {
    // The desktop players and the Windows editor open package files through a file URL; our
    // Linux desktop build is such a desktop player.
    switch (Application::platform) {
    case RuntimePlatform::WindowsEditor:
    case RuntimePlatform::WindowsPlayer:
    case RuntimePlatform::LinuxPlayer: return "File://" + url;
    default: return url;
    }
}

OrderedStringMap BundleCommon::GetCurrentGameResPath() {
    OrderedStringMap map;
    for (auto& g : LoadGameResData().SubGameGroup) {
        // Version 0 or below means the plain folder. "Slots" with version 3 becomes
        // "SubVersion/Slots_V3", with version 0 it stays "Slots".
        std::string value = g.Version <= 0 ? g.subGameRes : "SubVersion/" + g.subGameRes + "_V" + std::to_string(g.Version);
        // A folder listed twice keeps its first place in the order but takes the value of the
        // later record.
        auto it = std::find_if(map.begin(), map.end(), [&](auto& p) { return p.first == g.subGameRes; });
        if (it != map.end()) it->second = value;
        else map.emplace_back(g.subGameRes, value);
    }
    return map;
}

std::vector<std::string> BundleCommon::GetCurrentBuildResPath(int) {
    std::vector<std::string> out;
    for (auto& [k, v] : GetCurrentGameResPath()) out.push_back(v);
    return out;
}

// Redirects a resource path into the versioned folder of its game. With "Slots" at version 3,
// "Slots/a.png" becomes "SubVersion/Slots_V3/a.png"; a path matching no redirected folder comes
// back unchanged.
std::string BundleCommon::SwithGameResPath(const std::string& path) {
    if (!LoadResPathDic || LoadResPathDic->empty()) {
        LoadResPathDic = GetCurrentGameResPath();
        mDifPathGroup.clear();
        // Folders that map to themselves are left out, so the search below runs over the
        // redirected ones alone. The first matching prefix in record order wins.
        for (auto& [k, v] : *LoadResPathDic)
            if (k != v) mDifPathGroup.push_back(k);
    }
    for (auto& prefix : mDifPathGroup) {
        if (path.compare(0, prefix.size(), prefix) == 0) {
            auto it = std::find_if(LoadResPathDic->begin(), LoadResPathDic->end(), [&](auto& p) { return p.first == prefix; });
            return it->second + path.substr(prefix.size());
        }
    }
    return path;
}

namespace {
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
} // namespace

// Tells whether a file belongs in this app's package, judged by a tag at the end of its name.
// "Res/Icon_GameID12.png" is reduced to "icon_gameid12" and is accepted when 12 is among the
// included game ids. A name without either tag is accepted.
bool BundleCommon::IsPackage(const std::string& filePath) {
    // Both tag caches are filled together, so testing one of them is enough.
    if (!IncludeAppid) {
        const auto& r = LoadGameResData();
        IncludeAppid = "_appid" + std::to_string(r.AppGameID);
        std::vector<std::string> tags;
        for (int id : r.IncludeGameID) tags.push_back("_gameid" + std::to_string(id));
        IncludeGameidStr = std::move(tags);
    }
    size_t slash = filePath.find_last_of('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = filePath.find_last_of('.');
    // A dot before the last "/" belongs to a folder name: "v1.2/icon" has no extension and keeps
    // the whole "icon".
    size_t end = (dot == std::string::npos || dot < start) ? filePath.size() : dot;
    std::string name = filePath.substr(start, end - start);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The game tag is tested first and decides alone, even when the name holds an app tag as well.
    // The tag has to close the name, so "icon_gameid12_big" is refused. Its leading underscore
    // makes the whole number count: "_gameid2" does not match "_gameid12".
    if (name.find("_gameid") != std::string::npos) {
        return std::any_of(IncludeGameidStr->begin(), IncludeGameidStr->end(), [&](auto& t) { return EndsWith(name, t); });
    }
    if (name.find("_appid") != std::string::npos) return EndsWith(name, *IncludeAppid);
    return true;
}

std::vector<std::string> BundleCommon::GetAllFileByDir(const std::string& dir, const std::string& extension) {
    std::vector<std::string> files;
    // Holds the folders of the current depth; their subfolders are collected in `next` and become
    // the following level.
    std::vector<fs::path> level{fs::path(dir)};
    std::error_code ec;
    while (!level.empty()) {
        std::vector<fs::path> next;
        for (auto& folder : level) {
            std::vector<fs::path> subfolders;
            // With `ec` given, a folder that is missing or cannot be opened yields an empty range
            // instead of throwing, so it adds no files.
            for (auto& e : fs::directory_iterator(folder, ec)) {
                if (e.is_directory(ec)) subfolders.push_back(e.path());
                else if (e.is_regular_file(ec) && (extension.empty() || e.path().extension().string() == extension))
                    files.push_back(e.path().string());
            }
            next.insert(next.end(), subfolders.begin(), subfolders.end());
        }
        level.swap(next);
    }
    return files;
}

void BundleCommon::BCutEncrypt(uint8_t* data, size_t size) {
    // The key is the low byte of the id, for example 300 & 255 = 44. XOR undoes itself, so the
    // same call both encodes and decodes, provided AppGameID is the same.
    uint8_t key = uint8_t(LoadGameResData().AppGameID & 255);
    for (size_t i = 0; i < size; ++i) data[i] ^= key;
}

void BundleCommon::BCutEncrypt(engine::Bytes& bytes) { BCutEncrypt(bytes.data(), bytes.size()); }

void BundleCommon::ResetForTests() {
    CleanUpGameResData();
    BundleConfigPath.clear();
    AssetUpdateFolder.clear();
    mDifPathGroup.clear();
    IncludeAppid.reset();
    IncludeGameidStr.reset();
    // Puts the real clock back in case a test has replaced it.
    NowSeconds = SystemNowSeconds;
}

} // namespace Bundle
