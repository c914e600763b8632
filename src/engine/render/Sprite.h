#pragma once
#include <memory>
#include <string>

#include "engine/Asset.h"
#include "engine/Math.h"
#include "engine/render/Texture.h"

namespace engine {

// A rectangle of a texture drawn as a picture: the rectangle in texture pixels (from the
// bottom-left corner), the pivot (normalised within the rectangle, (0.5, 0.5) is the centre),
// the nine-slice border in pixels (x left, y bottom, z right, w top) and how many texture pixels
// make one world unit.
class Sprite : public Asset {
public:
    Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
           float pixelsPerUnit = 100.f, Vector4 border = {});
    const char* TypeName() const override { return "Sprite"; }

    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100.f, Vector4 border = {}, std::string name = {});

    Texture2D* texture() const { return texture_.get(); }
    const std::shared_ptr<Texture2D>& sharedTexture() const { return texture_; }
    Rect rect() const { return rect_; }
    Rect textureRect() const { return rect_; }
    // The pivot in pixels from the rectangle's bottom-left corner.
    Vector2 pivot() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
    Vector2 normalizedPivot() const { return pivot_; }
    Vector4 border() const { return border_; }
    bool hasBorder() const { return border_.x != 0 || border_.y != 0 || border_.z != 0 || border_.w != 0; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    // The sprite's extent in world units around its pivot.
    Bounds bounds() const;
    // Texture coordinates (0 to 1) of the rectangle: x, y of the bottom-left corner, then size.
    Rect uvRect() const;

private:
    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    Vector2 pivot_;
    float pixelsPerUnit_;
    Vector4 border_;
};

} // namespace engine
