/*
 * Downloads pictures as frame tasks on the shared web host, puts them into images and keeps the
 * textures by URL. The list of registered images links the calls: a finished download writes to
 * its image only while that image is listed, and a successful one takes it off again.
 */
#include "web/ImageDownLoad.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/render/WebTexture.h"
#include "engine/web/WebRequest.h"
#include "web/WebTaskHost.h"

void ImageDownLoad::LoadImage(const std::string& url, engine::ui::RawImage* img) {
    if (url.empty()) return;
    if (auto it = mTextureDic.find(url); it != mTextureDic.end()) {
        if (img) img->SetTexture(it->second);
    } else {
        Load(url, img);
    }
    // LoadTask consults the list only after its wait, so the image has to be registered by the
    // time the request is done.
    Register(img);
}

void ImageDownLoad::Load(const std::string& url, engine::ui::RawImage* img) {
    WebTaskHost::Host()->StartTask(LoadTask(url, engine::Ref<engine::ui::RawImage>(img)));
}

// The URL is taken by value because the task outlives the call that started it, and the Ref lets
// it notice an image that is gone by then.
engine::FrameTask ImageDownLoad::LoadTask(std::string url, engine::Ref<engine::ui::RawImage> img) {
    if (!WebTaskHost::IsWebUrl(url)) {
        engine::Log::Warning("web picture refused, only http and https addresses are fetched: " + url);
        co_return;
    }
    auto req = engine::WebRequest::Get(url);
    co_await engine::WaitUntil{[r = req.get()] { return r->IsDone(); }};
    if (!req->Error().empty()) co_return;
    engine::ui::RawImage* shown = img.get();
    // Tested before the texture is made, so a withdrawn image adds nothing to the cache either.
    if (!shown || !IsRegistered(shown)) co_return;
    std::string why;
    auto texture = engine::TextureFromWebRequest(*req, &why);
    if (!texture) {
        engine::Log::Warning("web picture " + url + " not shown: " + why);
        co_return;
    }
    shown->SetTexture(texture);
    mTextureDic[url] = texture;
    Unregister(shown);
}

void ImageDownLoad::StopLoadImage(engine::ui::RawImage* img) { Unregister(img); }

// Running downloads are not stopped and can add their textures to the emptied cache afterwards.
void ImageDownLoad::ReleaseAllTexture() { mTextureDic.clear(); }

std::shared_ptr<engine::Texture2D> ImageDownLoad::CachedTexture(const std::string& url) {
    auto it = mTextureDic.find(url);
    return it == mTextureDic.end() ? nullptr : it->second;
}

bool ImageDownLoad::IsRegistered(const engine::ui::RawImage* img) {
    if (!img) return false;
    return std::any_of(mRawImageList.begin(), mRawImageList.end(), [&](auto& r) { return r.get() == img; });
}

void ImageDownLoad::Register(engine::ui::RawImage* img) {
    if (!img || img->IsDestroyed()) return;
    // Images destroyed while registered leave the list here, so it cannot grow without bound.
    std::erase_if(mRawImageList, [](auto& r) { return r.IsNone(); });
    if (!IsRegistered(img)) mRawImageList.emplace_back(img);
}

bool ImageDownLoad::Unregister(const engine::ui::RawImage* img) {
    if (!img) return false;
    return std::erase_if(mRawImageList, [&](auto& r) { return r.get() == img || r.IsNone(); }) > 0;
}
