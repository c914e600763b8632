#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AssetUpdate/BundleDataConfig.h"
#include "AssetUpdate/UpdateAssetMsgType.h"
#include "engine/Files.h"

namespace Bundle {

// Bytes to MiB as the update screen shows them: the count as a 32-bit float, times 1/1024 twice.
float BytesToMiB(int64_t bytes);

// The entries of one update with its total and running size in MiB.
class DownloadAssetSizeCaculate {
public:
    DownloadAssetSizeCaculate(std::vector<BundleDataConfig> versionDataConfig, bool isRemoteUrl, std::string newVersionMD5);

    std::string CurrentDownLoadFileSize() const;  // "0.00", at least 0.01
    std::string AllFileSize() const;              // "0.00", at least 0.01
    void OnAssetDownLoad(const BundleDataConfig& dataConfig);

    // The list AssetDownload consumes (shared: the downloader takes entries out of it).
    std::shared_ptr<std::vector<BundleDataConfig>> mVersionDataConfig;
    float CurrentDownloadSize = 0.f;
    float MaxSize = 0.f;
    bool IsRemoteUrl = false;
    std::string NewVerionMD5;
};

// Fetches the changed entries, up to 8 at a time (last entry first), unpacks each into the data
// folder and records it in the local version file at checkpoints of more than 10 MiB and at the
// end; the new version token is written last. Failed entries (a failed download, a file that does
// not unpack, a path that is not a plain relative path with "_compress") are offered for retry.
class AssetDownload {
public:
    static constexpr int MaxDownLoadCount = 8;

    void BeginDownLoadAsset(UpdateProgressReporter* parent, std::shared_ptr<DownloadAssetSizeCaculate> sizeData,
                            BoolParamActionCallBack finishCallBack);
    void DownLoadAsset();
    std::string GetRemoteUrl(const BundleDataConfig& data) const;
    void WriteVersionDataToDB();

    // State, visible for tests and the update screen.
    std::shared_ptr<std::vector<BundleDataConfig>> newVersionDataConfig;
    std::vector<BundleDataConfig> DownLoadErrorVersionDataConfig;
    // Fetched and unpacked, not yet recorded; in insertion order (a repeated name replaces its entry).
    std::vector<BundleDataConfig> AllVersionDataDic;
    int64_t TempDownLoadFileSize = 0;
    int CurrentDownLoadAssetCount = 0;
    std::shared_ptr<DownloadAssetSizeCaculate> mCurrentDownloadAssetSizeCaculate;
    bool IsGetRemoteUrl = false;
    // Every URL started, in start order (the update screen's log and the tests read it).
    std::vector<std::string> StartedUrls;

private:
    void OnFetched(bool sucess, const std::optional<engine::Bytes>& bytes, const BundleDataConfig& entry);
    bool Install(const engine::Bytes& bytes, const BundleDataConfig& entry);
    void EndOfPass();
    void Retry();
    void Finish();

    UpdateProgressReporter* mParent = nullptr;
    BoolParamActionCallBack FinishCallBack;
    // Bumped by every BeginDownLoadAsset, so completions of an abandoned pass are ignored.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    std::map<std::string, size_t> pendingIndex_;  // name -> position in AllVersionDataDic
};

} // namespace Bundle
