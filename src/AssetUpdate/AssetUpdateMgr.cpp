/*
 * Links the update's steps through callbacks bound to this object, with isRemoteUrl telling the
 * package pass from the server pass. Each pass runs the comparison, then the download, and ends in
 * OnDownLoadAssetComplete. After the package pass that method goes on to CheckNotice, which leads
 * to the server pass; after the server pass it calls DownLoadCompleteCall.
 */
#include "AssetUpdate/AssetUpdateMgr.h"

#include "AssetUpdate/BundleCommon.h"
#include "bundles/AssetBundleLoad.h"
#include "engine/Application.h"
#include "engine/PreferenceStore.h"

namespace Bundle {

void AssetUpdateMgr::SetDownLoadCallBack(DownLoadProgressDelegate progressCall, VoidActionCallBack completeCall) {
    mDownLoadProgressCallBack = std::move(progressCall);
    DownLoadCompleteCall = std::move(completeCall);
}

void AssetUpdateMgr::UpdateProgress(UpdateAssetMsgType msgType, const std::string& desInfo, float progress,
                                    const std::any& param) {
    if (mDownLoadProgressCallBack) mDownLoadProgressCallBack(msgType, desInfo, progress, param);
}

// The stored version is written only when the package pass has completed, so an interrupted pass
// is due again on the next start.
bool AssetUpdateMgr::IsFirstInit() const {
    return AssetBundleLoad::IsActiveBundleLoad() &&
           engine::PreferenceStore::GetString(TempAssetCompareTag, "") != engine::Application::version;
}

void AssetUpdateMgr::BeginUpdate(const std::string& serverUrl) {
    BundleCommon::Init(serverUrl);
    if (IsFirstInit()) GetNewVersionDataConfig(false);
    else CheckNotice();
}

void AssetUpdateMgr::CheckNotice() {
    // The flag handed to the callback becomes isRemoteUrl of the next comparison.
    mGetBundleUrl.CompareNewVersion(BoolParamActionCallBack::Bind(this, &AssetUpdateMgr::GetNewVersionDataConfig), this, true);
}

// The comparison reads its settings from these fields, also when it is retried, so they are set
// before it starts.
void AssetUpdateMgr::GetNewVersionDataConfig(bool isRemoteUrl) {
    mAssetVersionCompare.mParent = this;
    mAssetVersionCompare.IsGetRemoteUrl = isRemoteUrl;
    mAssetVersionCompare.FinishCallBack = CompareBundleVersionCallBack::Bind(this, &AssetUpdateMgr::OnGetNewVersionDataCallBack);
    mAssetVersionCompare.GetRemoteVersionMd5File();
}

void AssetUpdateMgr::OnGetNewVersionDataCallBack(bool sucess, bool isRemoteUrl, const std::vector<BundleDataConfig>& dataConfig,
                                                 const std::string& newVersionMD5) {
    auto size = std::make_shared<DownloadAssetSizeCaculate>(dataConfig, isRemoteUrl, newVersionMD5);
    if (!sucess) return;
    // Only a non-empty server list raises the size question. An empty list goes straight to the
    // downloader, which stores the token and completes.
    if (!dataConfig.empty() && isRemoteUrl) {
        // The receiver must cast to exactly this shared pointer type, and continues the update
        // through ConfirmUpdate.
        UpdateProgress(UpdateAssetMsgType::DownLoadAssetSizeShow, "", 0.f, std::any(size));
        return;
    }
    mAssetDownload.BeginDownLoadAsset(this, size, BoolParamActionCallBack::Bind(this, &AssetUpdateMgr::OnDownLoadAssetComplete));
}

void AssetUpdateMgr::ConfirmUpdate(const std::shared_ptr<DownloadAssetSizeCaculate>& sizeData) {
    mAssetDownload.BeginDownLoadAsset(this, sizeData, BoolParamActionCallBack::Bind(this, &AssetUpdateMgr::OnDownLoadAssetComplete));
}

void AssetUpdateMgr::OnDownLoadAssetComplete(bool isGetRemoteUrl) {
    if (!isGetRemoteUrl) {
        // The package content of this app version is installed and recorded.
        engine::PreferenceStore::SetString(TempAssetCompareTag, engine::Application::version);
        // Saved before the server check, so that quitting during it does not repeat the package
        // pass.
        engine::PreferenceStore::Save();
        CheckNotice();
        return;
    }
    UpdateProgress(UpdateAssetMsgType::DownLoadAsset, BundleCommon::LoadGameResData().mUpdateMsgData.AssetLoadComplete, 1.f);
    if (DownLoadCompleteCall) DownLoadCompleteCall();
}

} // namespace Bundle
