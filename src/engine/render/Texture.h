#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Asset.h"
#include "engine/Files.h"
#include "engine/Math.h"

namespace engine {

class Camera;

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1, Mirror = 2 };

// Base of every texture: a size in pixels and sampling settings.
class Texture : public Asset {
public:
    using Asset::Asset;
    const char* TypeName() const override { return "Texture"; }
    int width() const { return width_; }
    int height() const { return height_; }
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Clamp;

protected:
    int width_ = 0;
    int height_ = 0;
};

// A texture with RGBA pixels in memory. Row 0 is the bottom row, so pixel coordinates and sprite
// rectangles both count from the bottom-left corner.
class Texture2D : public Texture {
public:
    // A texture of the given size, filled with transparent black.
    Texture2D(int width, int height, std::string name = {});
    static constexpr int kMaxSize = 16384;
    const char* TypeName() const override { return "Texture2D"; }

    // Decodes PNG or JPEG bytes (also BMP, GIF, TGA: whatever the image decoder reads) into a new
    // texture. Returns nullptr and fills `error` when the bytes are not a readable image or a side
    // is longer than kMaxSize.
    static std::shared_ptr<Texture2D> Decode(const Bytes& data, std::string name = {}, std::string* error = nullptr);
    // Replaces size and pixels by the decoded image; false (texture unchanged) on unreadable data.
    bool LoadImage(const Bytes& data, std::string* error = nullptr);

    // Pixel access; coordinates outside the texture are clamped.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color c);
    Color32 GetPixel32(int x, int y) const;
    const std::vector<Color32>& GetPixels32() const { return pixels_; }
    // Replaces every pixel; `pixels` must hold width x height entries (throws HostError otherwise).
    void SetPixels32(std::vector<Color32> pixels);
    void Fill(Color c);
    // Changes the size; the pixels become transparent black.
    void Resize(int width, int height);
    // Marks pixel changes as uploaded (counts uploads; there is no GPU).
    void Apply() { ++applyCount_; }
    int applyCount() const { return applyCount_; }
    // Raw RGBA bytes, bottom row first.
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }

private:
    std::vector<Color32> pixels_;
    int applyCount_ = 0;
};

// A texture that cameras render into. Headless: rendering records which camera drew into it and
// counts the frames drawn.
class RenderTexture : public Texture {
public:
    RenderTexture(int width, int height, int depth = 24, std::string name = {});
    const char* TypeName() const override { return "RenderTexture"; }
    static std::shared_ptr<RenderTexture> Create(int width, int height, int depth = 24) {
        return std::make_shared<RenderTexture>(width, height, depth);
    }
    int depth() const { return depth_; }
    void SetSize(int width, int height) { width_ = width; height_ = height; }
    bool IsCreated() const { return created_; }
    bool Create() { created_ = width_ > 0 && height_ > 0; return created_; }
    void Release() { created_ = false; }

    // Called by a camera that renders into this texture.
    void RecordRender(const Camera& camera, int frame);
    int renderCount() const { return renderCount_; }
    int lastRenderedFrame() const { return lastFrame_; }
    // The camera that rendered into it last (none if never, or if that camera is gone).
    Camera* lastCamera() const;

private:
    int depth_;
    bool created_ = false;
    int renderCount_ = 0;
    int lastFrame_ = -1;
    Ref<Camera> lastCamera_;
};

} // namespace engine
