#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/FrameTask.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"

// Web pictures without a time limit of their own (the engine request's connect and stall
// time-outs still end a dead download). An image registered for a download can be withdrawn
// with StopLoadImage; the download then leaves it alone. Its cache is separate from
// WWWDownLoad's.
class ImageDownLoad {
public:
    // Shows the picture at `url` in `img` (from the cache when it has it) and registers `img`.
    static void LoadImage(const std::string& url, engine::ui::RawImage* img);
    // The download behind LoadImage (no cache look-up, no registration); started on the host.
    static void Load(const std::string& url, engine::ui::RawImage* img);
    // Withdraws `img` from pending downloads.
    static void StopLoadImage(engine::ui::RawImage* img);
    // Empties the texture cache (the scene flow calls it when leaving a scene).
    static void ReleaseAllTexture();

    static std::shared_ptr<engine::Texture2D> CachedTexture(const std::string& url);
    static size_t CacheCount() { return mTextureDic.size(); }
    static bool IsRegistered(const engine::ui::RawImage* img);

private:
    static engine::FrameTask LoadTask(std::string url, engine::Ref<engine::ui::RawImage> img);
    static void Register(engine::ui::RawImage* img);
    static bool Unregister(const engine::ui::RawImage* img);

    static inline std::map<std::string, std::shared_ptr<engine::Texture2D>> mTextureDic;
    static inline std::vector<engine::Ref<engine::ui::RawImage>> mRawImageList;
};
