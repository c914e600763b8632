/*
 * Keeps a list of enabled cameras and converts points between world, viewport and screen space.
 * OnEnable and OnDisable maintain the list that allCameras and main read. Sizes flow from
 * TargetSize through pixelRect to aspect, and from there into the projection and the point
 * conversions, so a new target texture or screen size takes effect on the next call. Update
 * records a frame on the target texture when there is one.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"
#include "engine/render/JsonFields.h"

namespace engine {

namespace {
std::vector<Camera*>& Enabled() {
    static std::vector<Camera*> cams;
    return cams;
}
uint64_t gEnableCounter = 0;
} // namespace

Camera::Camera() = default;

// Erasing here as well as in OnDisable leaves no dangling pointer in the list, and erasing an
// absent camera does nothing.
Camera::~Camera() { std::erase(Enabled(), this); }

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : Enabled())
        if (!c->IsDestroyed() && c->isActiveAndEnabled()) out.push_back(c);
    // Equal depths fall back to enabling order: A (depth 1), B (0) and C (0), enabled in that
    // order, come out as B, C, A.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        if (a->depth != b->depth) return a->depth < b->depth;
        return a->enableOrder_ < b->enableOrder_;
    });
    return out;
}

// Searches in enabling order and ignores depth, so the result need not be the first of allCameras.
Camera* Camera::main() {
    for (Camera* c : Enabled())
        if (!c->IsDestroyed() && c->isActiveAndEnabled() && c->node() && c->node()->tag == "MainCamera") return c;
    return nullptr;
}

void Camera::OnEnable() {
    // Enabling again takes a new, higher number, which puts the camera behind others of equal
    // depth.
    enableOrder_ = ++gEnableCounter;
    auto& v = Enabled();
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

void Camera::OnDisable() { std::erase(Enabled(), this); }

void Camera::Update() {
    if (targetTexture_) Render();
}

void Camera::Render() {
    if (targetTexture_) targetTexture_->RecordRender(*this, Runtime::Get().time.frameCount);
}

void Camera::SetRect(Rect r) {
    // Clamps the edges, not the width: x -0.25 with width 0.5 gives edges 0 and 0.25, so the width
    // becomes 0.25.
    float x0 = Clamp01(r.x), y0 = Clamp01(r.y);
    float x1 = Clamp01(r.x + r.width), y1 = Clamp01(r.y + r.height);
    rect_ = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

Vector2 Camera::TargetSize() const {
    if (targetTexture_) return {float(targetTexture_->width()), float(targetTexture_->height())};
    const Screen& s = Runtime::Get().screen;
    return {float(s.width), float(s.height)};
}

Rect Camera::pixelRect() const {
    Vector2 t = TargetSize();
    return {rect_.x * t.x, rect_.y * t.y, rect_.width * t.x, rect_.height * t.y};
}

void Camera::SetPixelRect(Rect r) {
    Vector2 t = TargetSize();
    // Without a target area there is nothing to divide by, so the old rectangle stays.
    if (t.x <= 0 || t.y <= 0) return;
    SetRect({r.x / t.x, r.y / t.y, r.width / t.x, r.height / t.y});
}

float Camera::aspect() const {
    Rect p = pixelRect();
    return p.height > 0 && p.width > 0 ? p.width / p.height : 1.f;
}

Matrix4x4 Camera::projectionMatrix() const {
    float a = aspect();
    if (orthographic) return Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize, nearClipPlane, farClipPlane);
    return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    // The node's scale is left out so that it cannot distort the view. The flip applies after the
    // inverse: a point 10 units ahead ends at z -10.
    Matrix4x4 flip = Matrix4x4::TRS({}, Quaternion::Identity(), {1, 1, -1});
    return flip * Matrix4x4::TRS(t.position(), t.rotation(), {1, 1, 1}).Inverse();
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 v = worldToCameraMatrix().MultiplyPoint3x4(world);
    Vector4 clip = projectionMatrix() * Vector4{v.x, v.y, v.z, 1.f};
    float w = clip.w;
    // Keeps the sign while moving w away from zero, so a point level with a perspective camera
    // does not divide by zero.
    if (std::fabs(w) < 1e-7f) w = w < 0 ? -1e-7f : 1e-7f;
    return {(clip.x / w + 1.f) * 0.5f, (clip.y / w + 1.f) * 0.5f, -v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
    float d = vp.z;
    // In perspective the half height grows with distance: at 90 degrees and distance 10 it is 10.
    // Orthographic size ignores distance.
    float halfH = orthographic ? orthographicSize : d * std::tan(fieldOfView * kDeg2Rad * 0.5f);
    float halfW = halfH * aspect();
    Vector3 view{(vp.x * 2.f - 1.f) * halfW, (vp.y * 2.f - 1.f) * halfH, -d};
    return cameraToWorldMatrix().MultiplyPoint3x4(view);
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    Rect p = pixelRect();
    return {p.width != 0 ? (s.x - p.x) / p.width : 0.f, p.height != 0 ? (s.y - p.y) / p.height : 0.f, s.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    Rect p = pixelRect();
    return {p.x + v.x * p.width, p.y + v.y * p.height, v.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
Vector3 Camera::ScreenToWorldPoint(Vector3 s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Ray Camera::ViewportPointToRay(Vector3 vp) const {
    Vector3 o = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane});
    // Orthographic rays are parallel; perspective rays spread from the camera's position through
    // the near-plane point.
    Vector3 dir = orthographic ? transform().forward() : (o - transform().position()).Normalized();
    return Ray{o, dir};
}

Ray Camera::ScreenPointToRay(Vector3 s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

void Camera::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    fields::Read(f, "orthographic", orthographic);
    fields::Read(f, "orthographicSize", orthographicSize);
    fields::Read(f, "fieldOfView", fieldOfView);
    fields::Read(f, "nearClipPlane", nearClipPlane);
    fields::Read(f, "farClipPlane", farClipPlane);
    fields::Read(f, "depth", depth);
    fields::Read(f, "cullingMask", cullingMask);
    fields::Read(f, "backgroundColor", backgroundColor);
    int flags = int(clearFlags);
    fields::Read(f, "clearFlags", flags);
    if (flags >= 1 && flags <= 4) clearFlags = CameraClearFlags(flags);
    // Read into a copy so that the loaded rectangle passes through SetRect's clamping.
    Rect r = rect_;
    fields::Read(f, "rect", r);
    SetRect(r);
    if (auto* t = fields::Find(f, "targetTexture")) {
        // {"width": 512, "height": 512, "depth": 0}: a render texture made for this camera.
        int w = t->value("width", 256), h = t->value("height", 256), dep = t->value("depth", 24);
        targetTexture_ = RenderTexture::Create(w, h, dep);
    }
}

void Camera::Serialize(nlohmann::json& f, const Node*) const {
    f["orthographic"] = orthographic;
    f["orthographicSize"] = orthographicSize;
    f["fieldOfView"] = fieldOfView;
    f["nearClipPlane"] = nearClipPlane;
    f["farClipPlane"] = farClipPlane;
    f["depth"] = depth;
    f["cullingMask"] = cullingMask;
    f["backgroundColor"] = fields::Json(backgroundColor);
    f["clearFlags"] = int(clearFlags);
    f["rect"] = fields::Json(rect_);
    // Stores just the dimensions, from which Deserialize creates a new texture.
    if (targetTexture_)
        f["targetTexture"] = {{"width", targetTexture_->width()}, {"height", targetTexture_->height()}, {"depth", targetTexture_->depth()}};
}

} // namespace engine
