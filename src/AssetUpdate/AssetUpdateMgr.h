#pragma once
#include <memory>
#include <string>
#include <vector>

#include "AssetUpdate/AssetDownload.h"
#include "AssetUpdate/AssetVersionCompare.h"
#include "AssetUpdate/GetBundleUrl.h"
#include "AssetUpdate/UpdateAssetMsgType.h"

namespace Bundle {

// Runs one content update from start to end: the package pass on the first start of a new app
// version, the upgrade-notice check, the comparison with the server, the size question, the
// fetch, and completion. Every step reports through the progress function; every question
// travels as a message carrying the actions for each answer.
class AssetUpdateMgr : public UpdateProgressReporter {
public:
    static constexpr const char* TempAssetCompareTag = "AssetDataCompareVersion";

    void SetDownLoadCallBack(DownLoadProgressDelegate progressCall, VoidActionCallBack completeCall);
    void BeginUpdate(const std::string& serverUrl);
    // The package pass is due: bundle loading is active and the installed package content is of
    // another app version.
    bool IsFirstInit() const;
    void GetNewVersionDataConfig(bool isRemoteUrl);
    void OnGetNewVersionDataCallBack(bool sucess, bool isRemoteUrl, const std::vector<BundleDataConfig>& dataConfig,
                                     const std::string& newVersionMD5);
    void ConfirmUpdate(const std::shared_ptr<DownloadAssetSizeCaculate>& sizeData);
    void OnDownLoadAssetComplete(bool isGetRemoteUrl);

    using UpdateProgressReporter::UpdateProgress;
    void UpdateProgress(UpdateAssetMsgType msgType, const std::string& desInfo, float progress,
                        const std::any& param) override;

    GetBundleUrl mGetBundleUrl;
    AssetVersionCompare mAssetVersionCompare;
    AssetDownload mAssetDownload;
    DownLoadProgressDelegate mDownLoadProgressCallBack;
    VoidActionCallBack DownLoadCompleteCall;

private:
    void CheckNotice();
};

} // namespace Bundle
