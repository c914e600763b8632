/*
 * Turns screen points into world or rectangle-local points by casting a ray and intersecting it
 * with the rectangle's own z = 0 plane. The conversions build on each other: the hit test needs
 * the local point, which needs the ray from the camera or from the overlay fallback. A conversion
 * that returns false leaves its output argument untouched, so callers must check the result.
 */
#include "engine/ui/RectTransformUtility.h"

#include <cmath>

#include "engine/Component.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui::RectTransformUtility {

namespace {
// Where the ray meets the plane z = 0 of the space `localToWorld` maps from.
bool Intersect(const Matrix4x4& localToWorld, const Ray& ray, Vector3& world) {
    Vector3 origin = localToWorld.MultiplyPoint3x4({0, 0, 0});
    Vector3 normal = Vector3::Cross(localToWorld.MultiplyVector({1, 0, 0}), localToWorld.MultiplyVector({0, 1, 0}));
    float denom = Vector3::Dot(normal, ray.direction);
    // The ray runs parallel to the plane, or a zero scale has collapsed the normal; dividing would
    // give no usable distance.
    if (std::fabs(denom) < 1e-12f) return false;
    float t = Vector3::Dot(origin - ray.origin, normal) / denom;
    world = ray.GetPoint(t);
    return true;
}
} // namespace

Ray ScreenPointToRay(engine::Camera* camera, Vector2 p) {
    if (camera) {
        Ray r = camera->ScreenPointToRay({p.x, p.y, 0});
        r.direction = r.direction.Normalized();
        return r;
    }
    // Without a camera the ray runs straight along +z, so an unrotated rectangle is hit at exactly
    // the pixel's x and y.
    return {{p.x, p.y, -10000.f}, {0, 0, 1}};
}

Vector2 WorldToScreenPoint(engine::Camera* camera, Vector3 world) {
    if (camera) {
        Vector3 s = camera->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    return {world.x, world.y};
}

bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 p, engine::Camera* camera,
                                        Vector3& world) {
    return Intersect(rect.localToWorldMatrix(), ScreenPointToRay(camera, p), world);
}

bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 p, engine::Camera* camera,
                                        Vector2& local) {
    Matrix4x4 m = rect.localToWorldMatrix();
    Vector3 w;
    if (!Intersect(m, ScreenPointToRay(camera, p), w)) return false;
    Vector3 l = m.Inverse().MultiplyPoint3x4(w);
    local = {l.x, l.y};
    return true;
}

// Positive padding shrinks the target and negative padding grows it: with xMin -50 and pad.x 10,
// hits start at x = -40.
bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 p, engine::Camera* camera, Vector4 pad) {
    Vector2 l;
    if (!ScreenPointToLocalPointInRectangle(rect, p, camera, l)) return false;
    Rect r = rect.rect();
    // Edges count as inside on every side (a point on the right or top border is still a hit).
    return l.x >= r.xMin() + pad.x && l.x <= r.xMax() - pad.z && l.y >= r.yMin() + pad.y && l.y <= r.yMax() - pad.w;
}

} // namespace engine::ui::RectTransformUtility
