/*
 * Fetches a small notice from the server and decides from it whether the update goes on.
 * CompareNewVersion stores its arguments and starts a text download, whose result reaches
 * OnNoticeDownloaded; that either continues through FinishCallBack or sends a message box to
 * mParent. The download callbacks go through guard_, so they do nothing once this object is gone.
 */
#include "AssetUpdate/GetBundleUrl.h"

#include <nlohmann/json.hpp>

#include "AssetUpdate/BundleCommon.h"
#include "AssetUpdate/Downloaders.h"
#include "engine/Application.h"
#include "engine/Log.h"

namespace Bundle {

// A "Url" that is not a string counts as missing, so {"Url": 5} gives nullopt. "Tips" is optional:
// {"Url": "u"} gives a notice with an empty text. Parse errors are caught here and do not reach
// the download task.
std::optional<GetBundleUrl::AssetUrlData> GetBundleUrl::ParseNotice(const std::string& text) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("NewVersionFile.txt is not valid JSON; no upgrade notice: ") + e.what());
        return std::nullopt;
    }
    if (!doc.is_object()) {
        engine::Log::Error("NewVersionFile.txt is not a JSON object; no upgrade notice");
        return std::nullopt;
    }
    AssetUrlData d;
    if (auto it = doc.find("Url"); it != doc.end() && it->is_string()) d.Url = it->get<std::string>();
    if (auto it = doc.find("Tips"); it != doc.end() && it->is_string()) d.Tips = it->get<std::string>();
    if (d.Url.empty()) {
        engine::Log::Error("NewVersionFile.txt has no \"Url\"; no upgrade notice");
        return std::nullopt;
    }
    return d;
}

void GetBundleUrl::CompareNewVersion(BoolParamActionCallBack finishCallBack, UpdateProgressReporter* parent, bool isRemote) {
    // The members are set before the download starts because its callbacks read them. The parent
    // is not owned: it may be null, but otherwise must outlive the download, as guard_ covers only
    // this object.
    FinishCallBack = std::move(finishCallBack);
    mParent = parent;
    IsRemote = isRemote;
    std::string url = BundleCommon::RemoteUrl() + "/NewVersionFile.txt" + BundleCommon::GetRandomUrl(isRemote);
    const std::string tips = BundleCommon::LoadGameResData().mUpdateMsgData.GetAssetUrl;
    DownLoadTextWWWFile(
        url, guard_.Wrap([this](bool sucess, const std::string& text) { OnNoticeDownloaded(sucess, text); }),
        guard_.Wrap([this, tips](float progress) {
            if (mParent) mParent->UpdateProgress(UpdateAssetMsgType::DownLoadAsset, tips, progress);
        }));
}

void GetBundleUrl::OnNoticeDownloaded(bool sucess, const std::string& text) {
    std::optional<AssetUrlData> notice;
    // A failed or empty download skips the parser, so it takes the no-notice path without a parse
    // error in the log.
    if (sucess && !text.empty()) notice = ParseNotice(text);
    if (!notice) {
        if (FinishCallBack) FinishCallBack(IsRemote);
        return;
    }
    std::string url = notice->Url;
    // The order matters to the receiver: index 0 opens the address, index 1 quits. The first
    // action holds its own copy of the address because notice is gone by the time a choice is
    // made.
    std::vector<VoidActionCallBack> actions{
        VoidActionCallBack([url] { engine::Application::OpenURL(url); }),
        VoidActionCallBack([] { engine::Application::Quit(); }),
    };
    // The receiver must any_cast to exactly std::vector<VoidActionCallBack>. With a null mParent
    // nothing is shown, and FinishCallBack is still not called.
    if (mParent) mParent->UpdateProgress(UpdateAssetMsgType::UpdateMsgBox, notice->Tips, 0.f, std::any(actions));
}

} // namespace Bundle
