/*
 * Computes a sprite's geometry from its pixel rectangle: the box it fills in world units around
 * its pivot, and the part of the texture it shows.
 */
#include "engine/render/Sprite.h"

namespace engine {

Sprite::Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
               Vector4 border)
    : Asset(std::move(name)), texture_(std::move(texture)), rect_(rect), pivot_(pivot),
      pixelsPerUnit_(pixelsPerUnit > 0 ? pixelsPerUnit : 100.f), border_(border) {}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit,
                                       Vector4 border, std::string name) {
    return std::make_shared<Sprite>(std::move(name), std::move(texture), rect, pivot, pixelsPerUnit, border);
}

Bounds Sprite::bounds() const {
    // The pivot is a fraction of the rectangle and sits at the origin. A 64x32 rectangle at 100
    // pixels per unit with pivot (0, 0) gives a centre of (0.32, 0.16) and half sizes of the same
    // values.
    float w = rect_.width / pixelsPerUnit_, h = rect_.height / pixelsPerUnit_;
    Vector3 center{(0.5f - pivot_.x) * w, (0.5f - pivot_.y) * h, 0};
    return Bounds{center, {w / 2, h / 2, 0}};
}

Rect Sprite::uvRect() const {
    if (!texture_ || texture_->width() == 0 || texture_->height() == 0) return {0, 0, 1, 1};
    float tw = float(texture_->width()), th = float(texture_->height());
    return {rect_.x / tw, rect_.y / th, rect_.width / tw, rect_.height / th};
}

} // namespace engine
