#pragma once
#include "engine/Math.h"

namespace engine {
class Camera;
}

namespace engine::ui {

class RectTransform;

// Conversions between screen points and UI rectangles. `camera` is the canvas's camera, or null
// for overlay canvases, whose world space is the screen in pixels.
namespace RectTransformUtility {
// The world-space ray through a screen point.
Ray ScreenPointToRay(engine::Camera* camera, Vector2 screenPoint);
Vector2 WorldToScreenPoint(engine::Camera* camera, Vector3 world);
// The point where the ray through the screen point meets the rectangle's plane.
bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 screenPoint, engine::Camera* camera,
                                        Vector3& world);
bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint, engine::Camera* camera,
                                        Vector2& local);
// Whether the screen point lies inside the rectangle, shrunk by `padding` (left, bottom, right, top).
bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint, engine::Camera* camera,
                                  Vector4 padding = {});
} // namespace RectTransformUtility

} // namespace engine::ui
