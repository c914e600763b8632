#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AssetUpdate/UpdateAssetMsgType.h"

namespace Bundle {

// The first step of every update against the server: the app-upgrade notice.
class GetBundleUrl {
public:
    // The notice "NewVersionFile.txt": {"Url": ..., "Tips": ...}.
    struct AssetUrlData {
        std::string Url;
        std::string Tips;
    };

    // Looks for the notice below RemoteUrl. No notice (failed download, empty text, a text that
    // is not a JSON object, or an empty "Url"): finishCallBack(isRemote). A notice: a message of
    // kind UpdateMsgBox with its Tips and two actions (open Url in the browser, quit the app);
    // finishCallBack is not called and the update ends there.
    void CompareNewVersion(BoolParamActionCallBack finishCallBack, UpdateProgressReporter* parent, bool isRemote);

    // Reads a notice text; nullopt when it is not a usable notice (logged).
    static std::optional<AssetUrlData> ParseNotice(const std::string& text);

private:
    void OnNoticeDownloaded(bool sucess, const std::string& text);

    UpdateProgressReporter* mParent = nullptr;
    BoolParamActionCallBack FinishCallBack;
    bool IsRemote = false;
    CallbackGuard guard_;
};

} // namespace Bundle
