#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AssetUpdate/GameResDataBase.h"
#include "engine/Files.h"

namespace Bundle {

// The content platform: the name used in server paths and file names.
enum class ContentPlatform { IPhonePlayer, Android, WindowsPlayer };
const char* ContentPlatformName(ContentPlatform p);

// A map that keeps its keys in insertion order (a replaced key keeps its place).
using OrderedStringMap = std::vector<std::pair<std::string, std::string>>;

// The resource record's cache and every shared path and URL of the content update.
class BundleCommon {
public:
    static constexpr const char* MainVersionFile = "VersionConfig.Cfg";
    static constexpr const char* VersionMD5File = "VersionMd5File.txt";
    static constexpr const char* BundlePathFile = "BundlePathFile.cfg";

    // The cached record, loaded from the built-in resources on first use: the text of "AppID"
    // names "GameResData/GameResDataBase_AppID" + that text. Throws HostError naming the
    // missing resource.
    static const GameResDataBase& LoadGameResData();
    static void CleanUpGameResData();
    static void Init(const std::string& serverUrl);

    static std::string RemoteUrl();
    static ContentPlatform CurrentPlantForm();
    static std::string UserVersionPath();
    static std::string UserVersionMd5FilePath();
    static std::string GetRandomUrl(bool isGetRemoteUrl);
    static std::string TranslationLocalWwwUrl(const std::string& url);

    static OrderedStringMap GetCurrentGameResPath();
    static std::vector<std::string> GetCurrentBuildResPath(int appID);
    static std::string SwithGameResPath(const std::string& path);
    static bool IsPackage(const std::string& filePath);
    // Every file below `dir`, level by level; with a non-empty extension (".png") only those.
    static std::vector<std::string> GetAllFileByDir(const std::string& dir, const std::string& extension = "");
    static void BCutEncrypt(engine::Bytes& bytes);
    static void BCutEncrypt(uint8_t* data, size_t size);

    static std::string BundleConfigPath;
    static std::string AssetUpdateFolder;

    // The current time used by GetRandomUrl (seconds since 1970 UTC); replaceable in tests.
    static double (*NowSeconds)();
    // Drops every cached value, the packaging tags included (tests).
    static void ResetForTests();

private:
    static std::optional<GameResDataBase> mGameResDataBase;
    static std::optional<OrderedStringMap> LoadResPathDic;
    static std::vector<std::string> mDifPathGroup;
    static std::optional<std::string> IncludeAppid;
    static std::optional<std::vector<std::string>> IncludeGameidStr;
};

} // namespace Bundle
