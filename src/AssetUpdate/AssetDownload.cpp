/*
 * Drains a shared list of entries through a limited number of parallel fetches and installs each
 * result. BeginDownLoadAsset sets up a pass and DownLoadAsset fills the free slots; every
 * completion passes through OnFetched, which installs, reports progress and fills the slots again.
 * When the list is empty and no fetch is running, EndOfPass either finishes or offers Retry, which
 * puts the failed entries back. Installed entries gather in AllVersionDataDic until
 * WriteVersionDataToDB records them.
 */
#include "AssetUpdate/AssetDownload.h"

#include <cmath>

#include "AssetUpdate/AssetVersionCompare.h"
#include "AssetUpdate/BundleCommon.h"
#include "AssetUpdate/BundleXmlDataEditor.h"
#include "AssetUpdate/Downloaders.h"
#include "AssetUpdate/ZipCompressTool.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/TextFormat.h"

using engine::Application;
namespace Files = engine::Files;

namespace Bundle {

// The factor is a power of two, so only the conversion to float can round. 10485760 bytes give
// exactly 10.
float BytesToMiB(int64_t bytes) {
    float v = float(bytes);
    v *= 0.0009765625f;
    v *= 0.0009765625f;
    return v;
}

DownloadAssetSizeCaculate::DownloadAssetSizeCaculate(std::vector<BundleDataConfig> list, bool isRemoteUrl, std::string md5)
    : mVersionDataConfig(std::make_shared<std::vector<BundleDataConfig>>(std::move(list))),
      IsRemoteUrl(isRemoteUrl),
      NewVerionMD5(std::move(md5)) {
    // The total is taken once, here, because the downloader later removes entries from this list.
    // Summing as integers keeps float rounding from building up over many files.
    int64_t total = 0;
    for (auto& e : *mVersionDataConfig) total += e.mFileSize;
    MaxSize = BytesToMiB(total);
}

// The lower bound affects the text only: with nothing fetched it reads "0.01" while
// CurrentDownloadSize stays 0.
std::string DownloadAssetSizeCaculate::CurrentDownLoadFileSize() const {
    return engine::FormatFixed(std::max(CurrentDownloadSize, 0.01f), 2);
}

std::string DownloadAssetSizeCaculate::AllFileSize() const { return engine::FormatFixed(std::max(MaxSize, 0.01f), 2); }

// Called for installed entries only, so a failed one counts once its retry succeeds.
void DownloadAssetSizeCaculate::OnAssetDownLoad(const BundleDataConfig& e) { CurrentDownloadSize += BytesToMiB(e.mFileSize); }

// sizeData must not be null. With an empty list the finish callback runs before this returns.
void AssetDownload::BeginDownLoadAsset(UpdateProgressReporter* parent, std::shared_ptr<DownloadAssetSizeCaculate> sizeData,
                                       BoolParamActionCallBack finishCallBack) {
    mParent = parent;
    mCurrentDownloadAssetSizeCaculate = std::move(sizeData);
    FinishCallBack = std::move(finishCallBack);
    IsGetRemoteUrl = mCurrentDownloadAssetSizeCaculate->IsRemoteUrl;
    AllVersionDataDic.clear();
    pendingIndex_.clear();
    TempDownLoadFileSize = 0;
    DownLoadErrorVersionDataConfig.clear();
    CurrentDownLoadAssetCount = 0;
    // Replacing the pointer is what ends the old pass: its callbacks hold weak pointers to the
    // previous object, which expire here. The number itself is not compared. The same check also
    // stops callbacks that arrive after this object is gone.
    generation_ = std::make_shared<int>(*generation_ + 1);
    // The same vector, not a copy: entries taken here also disappear from the size data's list.
    newVersionDataConfig = mCurrentDownloadAssetSizeCaculate->mVersionDataConfig;
    if (newVersionDataConfig->empty()) {
        Finish();
        return;
    }
    DownLoadAsset();
}

std::string AssetDownload::GetRemoteUrl(const BundleDataConfig& data) const {
    if (IsGetRemoteUrl) return BundleCommon::RemoteUrl() + data.RelativePath + BundleCommon::GetRandomUrl(true);
    return BundleCommon::TranslationLocalWwwUrl(Application::streamingAssetsPath + data.RelativePath);
}

void AssetDownload::DownLoadAsset() {
    // With 20 entries the first call starts 8, and each completion then makes room for one more.
    // The entry is removed and the slot counted before the fetch starts, so a completion finds
    // both up to date.
    while (!newVersionDataConfig->empty() && CurrentDownLoadAssetCount < MaxDownLoadCount) {
        BundleDataConfig entry = std::move(newVersionDataConfig->back());
        newVersionDataConfig->pop_back();
        ++CurrentDownLoadAssetCount;
        std::string url = GetRemoteUrl(entry);
        StartedUrls.push_back(url);
        std::weak_ptr<int> pass = generation_;
        BundleDownLoadDate(url, [this, pass, entry](bool sucess, const std::optional<engine::Bytes>& bytes) {
            if (pass.expired()) return;  // a pass that was started again meanwhile
            OnFetched(sucess, bytes, entry);
        });
    }
}

// Stores the packed file, unpacks it beside itself under the name without the tag
// ("/ui/a_compress" becomes "/ui/a") and queues the entry for recording. A false result, whether
// refused or failed, makes OnFetched list the entry for retry.
bool AssetDownload::Install(const engine::Bytes& bytes, const BundleDataConfig& entry) {
    auto packed = AssetVersionCompare::LocalFileOf(entry, false);
    auto plain = AssetVersionCompare::LocalFileOf(entry, true);
    if (!packed || !plain) {
        engine::Log::Error("refused entry " + entry.mDataName + ": its path \"" + entry.RelativePath +
                           "\" is not a plain path inside the data folder");
        return false;
    }
    // With equal paths, deleting the packed file after unpacking would delete the installed file
    // too.
    if (*packed == *plain) {
        engine::Log::Error("refused entry " + entry.mDataName + ": its path \"" + entry.RelativePath +
                           "\" has no \"_compress\" and would unpack onto itself");
        return false;
    }
    try {
        Files::CreateDirectories(Files::Parent(*packed));
        Files::Delete(*packed);
        Files::WriteBytes(*packed, bytes);
        // Unpacks into a temporary file renamed over the destination: a crash never leaves a
        // half-written file under its real name.
        ZipCompressTool::DecompressFileLZMA(*packed, *plain);
        Files::Delete(*packed);
    } catch (const std::exception& e) {
        engine::Log::Error("cannot install " + entry.mDataName + ": " + e.what());
        Files::Delete(*packed);
        return false;
    }
    // The stored positions stay valid because entries are only appended or replaced in place, and
    // both containers are emptied together.
    if (auto it = pendingIndex_.find(entry.mDataName); it != pendingIndex_.end()) {
        AllVersionDataDic[it->second] = entry;
    } else {
        pendingIndex_[entry.mDataName] = AllVersionDataDic.size();
        AllVersionDataDic.push_back(entry);
    }
    // Counts the sizes installed since the last write. Four files of 3 MiB reach 3, 6, 9 and 12,
    // so the fourth triggers the write; exactly 10 does not.
    TempDownLoadFileSize += entry.mFileSize;
    if (BytesToMiB(TempDownLoadFileSize) > 10.0f) WriteVersionDataToDB();
    return true;
}

void AssetDownload::OnFetched(bool sucess, const std::optional<engine::Bytes>& bytes, const BundleDataConfig& entry) {
    auto& size = *mCurrentDownloadAssetSizeCaculate;
    bool installed = sucess && bytes && Install(*bytes, entry);
    if (installed) size.OnAssetDownLoad(entry);
    else DownLoadErrorVersionDataConfig.push_back(entry);
    // The slot must be free before DownLoadAsset below, or no replacement would start.
    --CurrentDownLoadAssetCount;

    float p = size.CurrentDownloadSize / size.MaxSize;
    // If all sizes are zero this is 0 / 0, which counts as complete.
    if (std::isnan(p)) p = 1.f;
    const auto& texts = BundleCommon::LoadGameResData().mUpdateMsgData;
    std::string percent = engine::FormatFixed(double(p) * 100.0, 1) + "%";
    std::string text = engine::FormatComposite(IsGetRemoteUrl ? texts.DownLoadFileTips : texts.DeCompressTips,
                                               {size.CurrentDownLoadFileSize(), size.AllFileSize(), percent});
    if (mParent) mParent->UpdateProgress(UpdateAssetMsgType::DownLoadAsset, text, p);
    DownLoadAsset();
    // An empty list alone is not the end: other fetches may still be running and may still fail.
    if (newVersionDataConfig->empty() && CurrentDownLoadAssetCount == 0) EndOfPass();
}

// With failures left over, Finish is not reached, so neither the token is written nor the finish
// callback run.
void AssetDownload::EndOfPass() {
    if (DownLoadErrorVersionDataConfig.empty()) {
        Finish();
        return;
    }
    // Keep what has been installed so far even if the user never retries.
    WriteVersionDataToDB();
    if (mParent)
        mParent->UpdateProgress(UpdateAssetMsgType::DownLoadAssetFailed, "", 0.f,
                                std::any(VoidActionCallBack::Bind(this, &AssetDownload::Retry)));
}

// Continues the same pass: the generation and the running size are kept, so the progress goes on
// from where it stood.
void AssetDownload::Retry() {
    for (auto& e : DownLoadErrorVersionDataConfig) newVersionDataConfig->push_back(std::move(e));
    DownLoadErrorVersionDataConfig.clear();
    DownLoadAsset();
}

void AssetDownload::WriteVersionDataToDB() {
    if (AllVersionDataDic.empty()) return;
    // The pending list, its index and its byte count are reset together; an index left behind
    // would point at entries already written.
    std::vector<BundleDataConfig> entries = std::move(AllVersionDataDic);
    AllVersionDataDic.clear();
    pendingIndex_.clear();
    TempDownLoadFileSize = 0;
    BundleXmlDataEditor::SaveDataGroupToXml(entries, BundleCommon::UserVersionPath());
}

// Also reached when nothing needed fetching; the token is stored then as well.
void AssetDownload::Finish() {
    WriteVersionDataToDB();
    // Written last: only a complete update records the new token.
    Files::WriteAtomic(BundleCommon::UserVersionMd5FilePath(), mCurrentDownloadAssetSizeCaculate->NewVerionMD5);
    // Comes last because the callback may begin another pass on this object, as the package pass
    // does on its way to the server pass.
    if (FinishCallBack) FinishCallBack(IsGetRemoteUrl);
}

} // namespace Bundle
