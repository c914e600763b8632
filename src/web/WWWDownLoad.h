#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/FrameTask.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"

// Web services and web pictures with a time limit, for scripts.
//
//   WWWDownLoad::Request(url, "", 0, [](bool ok, const std::string& body) { ... });   // GET
//   WWWDownLoad::Request(url, json, 5, done);   // POST of the form field "o_j_d_s" = json
//   WWWDownLoad::LoadImage(url, 0, rawImage);   // from the cache when it has the URL
//
// Tasks run on WebTaskHost::Host(); if its node goes away they end and call nobody.
class WWWDownLoad {
public:
    // Called once: (true, body text) on success, (false, "") on failure or time-out.
    using RequestCallBack = std::function<void(bool success, const std::string& text)>;

    // Seconds a request or picture may take when the caller gives 0 or less.
    static inline float ReqTimeOut = 8.0f;

    // `param`'s UTF-8 bytes escaped for a URL query: space as "+", control bytes, bytes above
    // 0x7E and the URL punctuation as "%xx" (lowercase hex).
    static std::string EscapeURL(const std::string& param);

    // GET of `url` when `jsonStr` is empty, otherwise a POST with the single form field
    // "o_j_d_s" = `jsonStr`. `dele` may be empty: the request is sent all the same.
    static void Request(const std::string& url, const std::string& jsonStr, float timeOut, RequestCallBack dele);

    // Shows the picture at `url` in `img`: at once from the cache, otherwise after Load.
    static void LoadImage(const std::string& url, float timeOut, engine::ui::RawImage* img);
    // The download behind LoadImage (no cache look-up); started on the task host.
    static void Load(const std::string& url, float waitTime, engine::ui::RawImage* img);

    // Empties the texture cache (the scene flow calls it at every scene change).
    static void ReleaseAllTexture();

    // The cached texture for `url`, or none.
    static std::shared_ptr<engine::Texture2D> CachedTexture(const std::string& url);
    static size_t CacheCount() { return mTextureDic.size(); }

private:
    static engine::FrameTask GetTask(std::string url, float timeOut, RequestCallBack dele);
    static engine::FrameTask PostTask(std::string url, std::string jsonStr, float timeOut, RequestCallBack dele);
    static engine::FrameTask LoadTask(std::string url, float waitTime, engine::Ref<engine::ui::RawImage> img);

    static inline std::map<std::string, std::shared_ptr<engine::Texture2D>> mTextureDic;
};
