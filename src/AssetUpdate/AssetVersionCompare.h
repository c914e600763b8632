#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AssetUpdate/BundleDataConfig.h"
#include "AssetUpdate/UpdateAssetMsgType.h"
#include "engine/Files.h"

namespace Bundle {

using CompareBundleVersionCallBack = engine::Delegate<void(bool sucess, bool isRemote,
                                                          const std::vector<BundleDataConfig>& newVersion,
                                                          const std::string& newVersionMD5)>;
using GetCompressConfigCallBack = engine::Delegate<void(bool sucess, const std::optional<engine::Bytes>& bytes)>;

// Decides what an update has to fetch from one content base (the update server or the content
// shipped in the app package): the version token first, then the version file entry by entry.
// Entries the base no longer lists are deleted from disk and from the local version file.
class AssetVersionCompare {
public:
    void BeginCompare(UpdateProgressReporter* parent, bool isGetRemoteUrl, CompareBundleVersionCallBack callBack);
    // The whole comparison from the token on; also the retry entry after a failure.
    void GetRemoteVersionMd5File();
    void GetRemoteVersion(const std::string& configUrl, const std::string& tempFilePath, bool isForceUpdate,
                          const std::string& tips, VoidActionCallBack finishCallBack);
    void GetCompressConfigStr(const std::string& url, const std::string& tips, GetCompressConfigCallBack configCallBack);
    void CompareVersion(const std::string& remoteVersionPath);

    static bool IsNewVersionData(const BundleDataConfig& localData, const BundleDataConfig& remoteData);
    static bool IsNewConfig(const BundleDataConfig& config, const std::map<std::string, BundleDataConfig>& localGroup,
                            const std::map<std::string, BundleDataConfig>& remoteGroup);
    static bool IsInLocalPath(const BundleDataConfig& data);
    // Gathers `config` and everything it depends on; an entry already gathered is not gathered
    // again, so cycles end. False (logged) when a dependency is not in the map.
    static bool GetAllDependsData(const BundleDataConfig& config, std::vector<BundleDataConfig>& dependGroup,
                                  const std::map<std::string, BundleDataConfig>& AllBundleDicGroup);

    // The unpacked file of an entry: PersistentDataFolder + RelativePath without "_compress";
    // nullopt when RelativePath is not a plain path inside the data folder ("/a/b").
    static std::optional<std::string> LocalFileOf(const BundleDataConfig& data, bool stripCompress);

    CompareBundleVersionCallBack FinishCallBack;
    UpdateProgressReporter* mParent = nullptr;
    std::string RemoteVersionMD5;
    bool IsGetRemoteUrl = false;

private:
    std::string BaseUrl() const;
    void Report(UpdateAssetMsgType t, const std::string& text, float progress, const std::any& param = {});
    void OfferRetry();
    CallbackGuard guard_;
};

// Every "_compress" removed.
std::string StripCompress(std::string path);

} // namespace Bundle
