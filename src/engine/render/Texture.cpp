/*
 * Keeps pixel images in memory, filled by decoding, by Resize or by direct writes, and records
 * camera renders into render textures. Decode starts from an empty texture and hands the bytes to
 * LoadImage, which does the decoding and row flipping. The pixel methods rely on the pixel array
 * holding exactly width times height entries, row after row.
 */
#include "engine/render/Texture.h"

#include <algorithm>

#include "engine/HostError.h"
#include "engine/render/Camera.h"

// The image decoder is compiled here only, with internal linkage, so no other library of the
// process can clash with its symbols.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// Pictures come from the web too: no side may exceed the largest texture size engines accept,
// so a crafted header cannot ask for an absurd allocation.
#define STBI_MAX_DIMENSIONS 16384
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {

Texture2D::Texture2D(int width, int height, std::string name) : Texture(std::move(name)) {
    Resize(width, height);
}

void Texture2D::Resize(int width, int height) {
    if (width < 0 || height < 0) throw HostError("texture size must not be negative");
    width_ = width;
    height_ = height;
    // Both sides are widened before the multiplication, since a product such as 50000 x 50000 does
    // not fit an int.
    pixels_.assign(size_t(width) * size_t(height), Color32{0, 0, 0, 0});
}

std::shared_ptr<Texture2D> Texture2D::Decode(const Bytes& data, std::string name, std::string* error) {
    auto t = std::make_shared<Texture2D>(0, 0, std::move(name));
    if (!t->LoadImage(data, error)) return nullptr;
    return t;
}

bool Texture2D::LoadImage(const Bytes& data, std::string* error) {
    if (data.empty()) {
        if (error) *error = "no image data";
        return false;
    }
    // The decoder takes the length as an int, so a larger size would be cut by the cast below.
    if (data.size() > size_t(INT32_MAX)) {
        if (error) *error = "image data too large";
        return false;
    }
    int w = 0, h = 0, comp = 0;
    // The final 4 asks for RGBA output whatever channel count the image has, so each decoded pixel
    // matches one Color32.
    stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(data.data()), int(data.size()), &w, &h, &comp, 4);
    if (!px) {
        if (error) *error = std::string("not a readable image: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return false;
    }
    width_ = w;
    height_ = h;
    pixels_.resize(size_t(w) * size_t(h));
    // The decoder gives the top row first; textures keep the bottom row first.
    for (int y = 0; y < h; ++y) {
        // With three rows, y = 0 copies decoded row 2 and y = 2 copies decoded row 0.
        const stbi_uc* src = px + size_t(h - 1 - y) * size_t(w) * 4;
        std::copy(src, src + size_t(w) * 4, reinterpret_cast<uint8_t*>(pixels_.data() + size_t(y) * size_t(w)));
    }
    stbi_image_free(px);
    // A successful load counts as an upload, as if Apply had been called.
    ++applyCount_;
    return true;
}

Color32 Texture2D::GetPixel32(int x, int y) const {
    // An empty texture has to leave here, because the clamps below need an upper bound of at least
    // 0. On a 64x64 texture, (-3, 200) reads pixel (0, 63).
    if (pixels_.empty()) return Color32{0, 0, 0, 0};
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

Color Texture2D::GetPixel(int x, int y) const { return GetPixel32(x, y).ToColor(); }

void Texture2D::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[size_t(y) * size_t(width_) + size_t(x)] = Color32::From(c);
}

void Texture2D::SetPixels32(std::vector<Color32> pixels) {
    // A list of another length would break the row arithmetic of the pixel methods, so it is
    // refused before anything changes.
    if (pixels.size() != size_t(width_) * size_t(height_))
        throw HostError("SetPixels32: " + std::to_string(pixels.size()) + " pixels for a " + std::to_string(width_) +
                        "x" + std::to_string(height_) + " texture");
    pixels_ = std::move(pixels);
}

void Texture2D::Fill(Color c) { std::fill(pixels_.begin(), pixels_.end(), Color32::From(c)); }

RenderTexture::RenderTexture(int width, int height, int depth, std::string name)
    : Texture(std::move(name)), depth_(depth) {
    if (width < 0 || height < 0) throw HostError("render texture size must not be negative");
    width_ = width;
    height_ = height;
}

void RenderTexture::RecordRender(const Camera& camera, int frame) {
    // Create runs on the first render and again on the first one after Release.
    if (!created_) Create();
    ++renderCount_;
    lastFrame_ = frame;
    lastCamera_ = Ref<Camera>(const_cast<Camera*>(&camera));
}

Camera* RenderTexture::lastCamera() const { return lastCamera_.get(); }

} // namespace engine
