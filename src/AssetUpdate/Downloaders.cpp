/*
 * Runs text and byte downloads as frame coroutines. A constructor fills a State and starts a task
 * on the MonoInstance host; the task polls the request once a frame, reports progress and ends in
 * Complete. Task and downloader share ownership of the State, so a downloader may be a temporary
 * that is destroyed while its transfer goes on.
 */
#include "AssetUpdate/Downloaders.h"

#include "AssetUpdate/BundleCommon.h"
#include "core/InstanceManager.h"
#include "engine/Application.h"
#include "engine/FrameTask.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/web/WebRequest.h"

namespace Bundle {

bool IsIOSCopyFile(const std::string& url) {
    return engine::Application::platform == engine::RuntimePlatform::IPhonePlayer && url.rfind("http://", 0) != 0 &&
           url.rfind("https://", 0) != 0;
}

struct DownLoadTextWWWFile::State {
    std::string mUrl;
    DownLoadTxtFileCallBack mDownLoadTxtFileCallBack;
    DownLoadBundleFileProgressCallBack mProgressCallBack;
    std::unique_ptr<engine::WebRequest> mWWW;

    // The callback is moved out and the member cleared before the call, so a second Complete, even
    // one made from inside the callback, returns at the first check.
    void Complete(bool ok, const std::string& body) {
        if (!mDownLoadTxtFileCallBack) return;
        auto cb = std::move(mDownLoadTxtFileCallBack);
        mDownLoadTxtFileCallBack = nullptr;
        cb(ok, body);
    }
};

struct BundleDownLoadDate::State {
    DownLoadBundleFileProgressCallBack DownLoadProgress;
    DownLoadBytesFileCallBack FinishCallBack;
    std::string mUrl;
    std::unique_ptr<engine::WebRequest> mWWW;

    // Takes the callback before calling it, as the text State does, so a repeated call has no
    // effect.
    void Complete(bool ok, const std::optional<engine::Bytes>& body) {
        if (!FinishCallBack) return;
        auto cb = std::move(FinishCallBack);
        FinishCallBack = nullptr;
        cb(ok, body);
    }
};

namespace {
float TimeLimit() { return BundleCommon::LoadGameResData().DownLoadDataTimeOut; }
float FrameSeconds() { return engine::Runtime::Get().time.deltaTime; }

engine::FrameTask TextTask(std::shared_ptr<DownLoadTextWWWFile::State> s) {
    if (IsIOSCopyFile(s->mUrl)) {
        // Yielding first keeps the callback from running inside the constructor, even if the host
        // starts the task at once.
        co_await engine::NextFrame{};
        auto text = engine::Files::ReadText(s->mUrl);
        s->Complete(text.has_value(), text.value_or(""));
        co_return;
    }
    s->mWWW = engine::WebRequest::Get(s->mUrl);
    float remaining = TimeLimit();
    // The limit is counted in frame time: with 1.0 s left and frames of 0.25 s, the loop yields
    // four times and stops at 0. A limit of 0 or less skips the loop, so an unfinished request
    // fails at once.
    while (!s->mWWW->IsDone() && remaining > 0) {
        remaining -= FrameSeconds();
        co_await engine::NextFrame{};
        if (s->mProgressCallBack) s->mProgressCallBack(s->mWWW->Progress());
    }
    // Success depends on the request and not on the time left, so a transfer that finishes in the
    // very last frame still counts.
    bool ok = s->mWWW->IsDone() && s->mWWW->Error().empty();
    if (!ok) {
        std::string why = s->mWWW->IsDone() ? s->mWWW->Error() : "timed out after " + std::to_string(TimeLimit()) + " s";
        engine::Log::Warning(why + " (" + s->mUrl + ")");
    }
    // The body is read from the request, so this has to come before Dispose.
    s->Complete(ok, ok ? s->mWWW->Text() : std::string());
    s->mWWW->Dispose();
}

engine::FrameTask BytesTask(std::shared_ptr<BundleDownLoadDate::State> s) {
    if (IsIOSCopyFile(s->mUrl)) {
        co_await engine::NextFrame{};
        auto bytes = engine::Files::ReadBytes(s->mUrl);
        s->Complete(bytes.has_value(), bytes);
        co_return;
    }
    s->mWWW = engine::WebRequest::Get(s->mUrl);
    float remaining = TimeLimit();
    while (!s->mWWW->IsDone() && remaining > 0) {
        remaining -= FrameSeconds();
        // Progress is reported before the yield here, so the last report can predate the end of
        // the transfer; the text task reports after its yield.
        if (s->DownLoadProgress) s->DownLoadProgress(s->mWWW->Progress());
        co_await engine::NextFrame{};
    }
    // Past the limit only the progress reports stop; the transfer's own time-outs end a stall.
    auto* req = s->mWWW.get();
    // The raw pointer stays valid during the wait because this coroutine holds s, which owns the
    // request.
    co_await engine::WaitUntil{[req] { return req->IsDone(); }};
    bool ok = s->mWWW->Error().empty();
    if (!ok) engine::Log::Error("下载文件失败：" + s->mWWW->Error() + ",URL:" + s->mUrl);
    if (ok) s->Complete(true, s->mWWW->Bytes());
    else s->Complete(false, std::nullopt);
    s->mWWW->Dispose();
}
} // namespace

DownLoadTextWWWFile::DownLoadTextWWWFile(const std::string& url, DownLoadTxtFileCallBack callBack,
                                         DownLoadBundleFileProgressCallBack progressCallBack)
    : state_(std::make_shared<State>()) {
    state_->mUrl = url;
    state_->mDownLoadTxtFileCallBack = std::move(callBack);
    state_->mProgressCallBack = std::move(progressCallBack);
    // Started last, because the task may read the URL and the callbacks as soon as it starts.
    MonoInstance::Instance()->StartTask(TextTask(state_));
}

BundleDownLoadDate::BundleDownLoadDate(const std::string& url, DownLoadBytesFileCallBack finishCallBack,
                                       DownLoadBundleFileProgressCallBack progress)
    : state_(std::make_shared<State>()) {
    state_->mUrl = url;
    state_->FinishCallBack = std::move(finishCallBack);
    state_->DownLoadProgress = std::move(progress);
    // As with the text download, the State must be complete before the task gets its share of it.
    MonoInstance::Instance()->StartTask(BytesTask(state_));
}

} // namespace Bundle
