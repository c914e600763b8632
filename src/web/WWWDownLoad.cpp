#include "web/WWWDownLoad.h"

#include <cstring>
#include <optional>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/render/WebTexture.h"
#include "engine/web/WebRequest.h"
#include "web/WebTaskHost.h"

namespace {

// Bytes EscapeURL writes as "%xx" although they are printable ASCII.
constexpr const char* kEscapedPunctuation = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";

// The waiting loop of a request with a time limit: `while (KeepWaiting(req, left)) co_await
// NextFrame{};` waits until the request is done or `left` seconds of frame time have passed.
float TimeLimit(float timeOut) { return timeOut <= 0 ? WWWDownLoad::ReqTimeOut : timeOut; }
bool KeepWaiting(const engine::WebRequest& req, float& left) {
    if (req.IsDone() || left <= 0) return false;
    left -= engine::Runtime::Get().time.deltaTime;
    return true;
}

// The request for a script-given URL, or none (logged) when its scheme is not http or https.
std::unique_ptr<engine::WebRequest> StartScriptRequest(const std::string& url, const std::string* jsonStr) {
    if (!WebTaskHost::IsWebUrl(url)) {
        engine::Log::Warning("web request refused, only http and https addresses are fetched: " + url);
        return nullptr;
    }
    if (jsonStr) return engine::WebRequest::Post(url, {{"o_j_d_s", *jsonStr}});
    return engine::WebRequest::Get(url);
}

// Sends a GET (no `jsonStr`) or a POST, runs it to its end or time limit and reports to `dele`
// (released after the call); the request is disposed of on the way out, which aborts one still
// running.
engine::FrameTask RunRequest(std::string url, std::optional<std::string> jsonStr, float timeOut,
                             WWWDownLoad::RequestCallBack dele) {
    if (jsonStr && url.empty()) {
        engine::Log::Error("Post地址为空");
        co_return;
    }
    auto req = StartScriptRequest(url, jsonStr ? &*jsonStr : nullptr);
    float left = TimeLimit(timeOut);
    while (req && KeepWaiting(*req, left)) co_await engine::NextFrame{};
    bool success = req && req->IsDone() && req->Error().empty();
    std::string text = success ? req->Text() : std::string();
    if (req) req->Dispose();
    if (dele) {
        auto call = std::move(dele);
        dele = nullptr;
        call(success, text);
    }
}

} // namespace

std::string WWWDownLoad::EscapeURL(const std::string& param) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(param.size());
    for (unsigned char c : param) {
        if (c == ' ') {
            out += '+';
        } else if (c < 0x20 || c > 0x7E || std::strchr(kEscapedPunctuation, c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

void WWWDownLoad::Request(const std::string& url, const std::string& jsonStr, float timeOut, RequestCallBack dele) {
    if (url.empty()) {
        engine::Log::Error("请求web地址为空");
        return;
    }
    engine::Component* host = WebTaskHost::Host();
    if (jsonStr.empty())
        host->StartTask(GetTask(url, timeOut, std::move(dele)));
    else
        host->StartTask(PostTask(url, jsonStr, timeOut, std::move(dele)));
}

engine::FrameTask WWWDownLoad::GetTask(std::string url, float timeOut, RequestCallBack dele) {
    return RunRequest(std::move(url), std::nullopt, timeOut, std::move(dele));
}

engine::FrameTask WWWDownLoad::PostTask(std::string url, std::string jsonStr, float timeOut, RequestCallBack dele) {
    return RunRequest(std::move(url), std::move(jsonStr), timeOut, std::move(dele));
}

void WWWDownLoad::LoadImage(const std::string& url, float timeOut, engine::ui::RawImage* img) {
    if (auto it = mTextureDic.find(url); it != mTextureDic.end()) {
        if (img) img->SetTexture(it->second);
        return;
    }
    Load(url, timeOut, img);
}

void WWWDownLoad::Load(const std::string& url, float waitTime, engine::ui::RawImage* img) {
    WebTaskHost::Host()->StartTask(LoadTask(url, waitTime, engine::Ref<engine::ui::RawImage>(img)));
}

engine::FrameTask WWWDownLoad::LoadTask(std::string url, float waitTime, engine::Ref<engine::ui::RawImage> img) {
    if (url.empty()) {
        engine::Log::Error("下载图片资源地址为空");
        co_return;
    }
    auto req = StartScriptRequest(url, nullptr);
    if (!req) co_return;
    float left = TimeLimit(waitTime);
    while (KeepWaiting(*req, left)) co_await engine::NextFrame{};
    if (req->IsDone() && req->Error().empty()) {
        std::string why;
        auto texture = engine::TextureFromWebRequest(*req, &why);
        if (!texture) {
            engine::Log::Warning("web picture " + url + " not shown: " + why);
        } else if (engine::ui::RawImage* shown = img.get()) {
            shown->SetTexture(texture);
            mTextureDic[url] = texture;
        }
    }
    req->Dispose();
}

void WWWDownLoad::ReleaseAllTexture() { mTextureDic.clear(); }

std::shared_ptr<engine::Texture2D> WWWDownLoad::CachedTexture(const std::string& url) {
    auto it = mTextureDic.find(url);
    return it == mTextureDic.end() ? nullptr : it->second;
}
