#pragma once
#include <any>
#include <memory>
#include <string>
#include <utility>

#include "engine/Delegate.h"

namespace Bundle {

// The kind of an update progress message.
enum class UpdateAssetMsgType {
    DownLoadAsset = 0,          // status text and progress
    DownLoadAssetSizeShow = 1,  // a server update is ready; ask before fetching (param: its size data)
    DownLoadAssetFailed = 2,    // a fetch failed; ask whether to retry (param: VoidActionCallBack)
    UpdateMsgBox = 3,           // a text with two choices (param: std::vector<VoidActionCallBack>)
    UpdateValue = 4,            // shown like DownLoadAsset; never sent by the update
};

using VoidActionCallBack = engine::Delegate<void()>;
using BoolParamActionCallBack = engine::Delegate<void(bool)>;
// The update's progress function: kind, text, progress, parameter (empty std::any for none).
using DownLoadProgressDelegate = engine::Delegate<void(UpdateAssetMsgType, const std::string&, float, const std::any&)>;

// A lifetime token for the callbacks of downloads, which run on the update library's host node
// and may finish after the object that started them is gone: a wrapped callback then does nothing.
class CallbackGuard {
public:
    CallbackGuard() = default;
    CallbackGuard(const CallbackGuard&) = delete;
    CallbackGuard& operator=(const CallbackGuard&) = delete;
    template <class F>
    auto Wrap(F f) const {
        return [alive = std::weak_ptr<const bool>(token_), f = std::move(f)](auto&&... args) {
            if (!alive.expired()) f(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<const bool> token_ = std::make_shared<const bool>(true);
};

// Where the update's parts send their progress messages (the update driver). Sends nothing when
// the driver has no progress function.
class UpdateProgressReporter {
public:
    virtual ~UpdateProgressReporter() = default;
    virtual void UpdateProgress(UpdateAssetMsgType msgType, const std::string& desInfo, float progress,
                                const std::any& param) = 0;
    void UpdateProgress(UpdateAssetMsgType msgType, const std::string& desInfo, float progress) {
        UpdateProgress(msgType, desInfo, progress, std::any{});
    }
};

} // namespace Bundle
