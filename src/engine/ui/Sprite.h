#pragma once
#include <algorithm>
#include <memory>
#include <string>

#include "engine/Asset.h"
#include "engine/Math.h"
#include "engine/render/Texture.h"

namespace engine {

// A rectangle of a texture drawn as a picture: its rectangle in texture pixels, pivot, pixels per
// world unit and nine-slice border (left, bottom, right, top, in pixels). Header-only so that
// renderers and the UI share it without linking each other.
class Sprite : public Asset {
public:
    // `textureSize` is the size in pixels of the whole texture; zero means the texture's own size
    // (or, without a texture, the rectangle's extent).
    Sprite(std::string name, std::shared_ptr<Texture> texture, Rect rect, Vector2 normalizedPivot = {0.5f, 0.5f},
           float pixelsPerUnit = 100.f, Vector4 border = {}, Vector2 textureSize = {})
        : Asset(std::move(name)), texture_(std::move(texture)), rect_(rect), pivot_(normalizedPivot),
          pixelsPerUnit_(pixelsPerUnit > 0 ? pixelsPerUnit : 100.f), border_(border),
          textureSize_(textureSize.x > 0 && textureSize.y > 0 ? textureSize : DefaultTextureSize(texture_.get(), rect)) {}
    const char* TypeName() const override { return "Sprite"; }

    const std::shared_ptr<Texture>& texture() const { return texture_; }
    Rect rect() const { return rect_; }
    Rect textureRect() const { return rect_; }
    Vector4 border() const { return border_; }
    bool hasBorder() const { return border_.x != 0 || border_.y != 0 || border_.z != 0 || border_.w != 0; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    // The pivot in pixels from the rectangle's lower-left corner.
    Vector2 pivot() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
    Vector2 normalizedPivot() const { return pivot_; }
    Vector2 textureSize() const { return textureSize_; }
    // Extent in world units around the pivot.
    Bounds bounds() const {
        Vector3 size{rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_, 0};
        Vector3 center{(0.5f - pivot_.x) * size.x, (0.5f - pivot_.y) * size.y, 0};
        return {center, size * 0.5f};
    }
    // Texture coordinates of the rectangle (xMin, yMin, xMax, yMax) and of its inner,
    // border-free part.
    Vector4 outerUV() const {
        return {rect_.xMin() / textureSize_.x, rect_.yMin() / textureSize_.y, rect_.xMax() / textureSize_.x,
                rect_.yMax() / textureSize_.y};
    }
    Vector4 innerUV() const {
        return {(rect_.xMin() + border_.x) / textureSize_.x, (rect_.yMin() + border_.y) / textureSize_.y,
                (rect_.xMax() - border_.z) / textureSize_.x, (rect_.yMax() - border_.w) / textureSize_.y};
    }

private:
    static Vector2 DefaultTextureSize(const Texture* t, Rect rect) {
        if (t && t->width() > 0 && t->height() > 0) return {float(t->width()), float(t->height())};
        return {std::max(rect.xMax(), 1.f), std::max(rect.yMax(), 1.f)};
    }
    std::shared_ptr<Texture> texture_;
    Rect rect_;
    Vector2 pivot_;
    float pixelsPerUnit_;
    Vector4 border_;
    Vector2 textureSize_;
};

} // namespace engine
