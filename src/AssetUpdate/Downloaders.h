#pragma once
#include <memory>
#include <optional>
#include <string>

#include "AssetUpdate/UpdateAssetMsgType.h"
#include "engine/Delegate.h"
#include "engine/Files.h"

namespace Bundle {

using DownLoadTxtFileCallBack = engine::Delegate<void(bool sucess, const std::string& callbackObj)>;
// The body is none (nullopt) on failure.
using DownLoadBytesFileCallBack = engine::Delegate<void(bool sucess, const std::optional<engine::Bytes>& callbackObj)>;
using DownLoadBundleFileProgressCallBack = engine::Delegate<void(float progress)>;

// True when the URL must be read as a local file: on iOS, a URL that starts with neither
// "http://" nor "https://".
bool IsIOSCopyFile(const std::string& url);

// A text download, started at once on the update library's host node. The completion callback
// is called exactly once, with (true, body) or (false, ""). A download still running after the
// record's DownLoadDataTimeOut seconds is aborted and fails.
class DownLoadTextWWWFile {
public:
    DownLoadTextWWWFile(const std::string& url, DownLoadTxtFileCallBack callBack,
                        DownLoadBundleFileProgressCallBack progressCallBack = nullptr);
    static bool IsIOSCopyFile(const std::string& url) { return Bundle::IsIOSCopyFile(url); }
    struct State;

private:
    std::shared_ptr<State> state_;
};

// A byte download, started at once on the update library's host node. The completion callback
// is called exactly once, with (true, bytes) or (false, none). The time limit only ends the
// progress reports; the download itself runs until the transfer ends.
class BundleDownLoadDate {
public:
    BundleDownLoadDate(const std::string& url, DownLoadBytesFileCallBack finishCallBack,
                       DownLoadBundleFileProgressCallBack progress = nullptr);
    static bool IsIOSCopyFile(const std::string& url) { return Bundle::IsIOSCopyFile(url); }
    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace Bundle
