#include "engine/ui/RectTransformUtility.h"

#include <cmath>

#include "engine/Component.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui::RectTransformUtility {

Ray ScreenPointToRay(engine::Camera* camera, Vector2 p) {
    if (camera) {
        Ray r = camera->ScreenPointToRay({p.x, p.y, 0});
        r.direction = r.direction.Normalized();
        return r;
    }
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
    Ray ray = ScreenPointToRay(camera, p);
    Vector3 normal = rect.rotation() * Vector3{0, 0, -1};
    Vector3 origin = rect.position();
    float denom = Vector3::Dot(normal, ray.direction);
    if (std::fabs(denom) < 1e-6f) return false;
    float t = Vector3::Dot(origin - ray.origin, normal) / denom;
    world = ray.GetPoint(t);
    return true;
}

bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 p, engine::Camera* camera,
                                        Vector2& local) {
    Vector3 w;
    if (!ScreenPointToWorldPointInRectangle(rect, p, camera, w)) return false;
    Vector3 l = rect.InverseTransformPoint(w);
    local = {l.x, l.y};
    return true;
}

bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 p, engine::Camera* camera, Vector4 pad) {
    Vector2 l;
    if (!ScreenPointToLocalPointInRectangle(rect, p, camera, l)) return false;
    Rect r = rect.rect();
    // Edges count as inside on every side (a point on the right or top border is still a hit).
    return l.x >= r.xMin() + pad.x && l.x <= r.xMax() - pad.z && l.y >= r.yMin() + pad.y && l.y <= r.yMax() - pad.w;
}

} // namespace engine::ui::RectTransformUtility
