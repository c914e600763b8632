#pragma once
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/render/Texture.h"

namespace engine {

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// A camera on a node. It looks along its node's forward axis (+Z), Y up. Projection matrices
// follow the usual clip-space convention (-1..1 on every axis, view space looking down -Z);
// the world-to-camera matrix flips Z so that view space is right-handed.
//
// Coordinates: viewport points run from (0, 0) at the bottom-left to (1, 1) at the top-right of
// the camera's rectangle; screen points are pixels of the target (the target texture, or the
// screen, Runtime::Get().screen) from the bottom-left. In both, z is the distance in world units
// in front of the camera.
//
// Rendering is headless: every frame an enabled camera with a target texture records itself on
// that texture (RenderTexture::renderCount); Render() does the same on demand.
class Camera : public Component {
public:
    Camera();
    ~Camera() override;
    const char* TypeName() const override { return "Camera"; }

    // Every enabled camera on an active node, in order of depth (then of enabling).
    static std::vector<Camera*> allCameras();
    static int allCamerasCount() { return int(allCameras().size()); }
    // The first enabled camera whose node is tagged "MainCamera", or null.
    static Camera* main();

    // Projection.
    bool orthographic = false;
    float orthographicSize = 5.f;  // half the viewport height, world units
    float fieldOfView = 60.f;      // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    float depth = 0.f;
    int cullingMask = -1;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 0.f};

    // The normalised rectangle of the target the camera draws into.
    Rect rect() const { return rect_; }
    void SetRect(Rect r);
    // The rectangle in pixels of the target.
    Rect pixelRect() const;
    void SetPixelRect(Rect r);
    int pixelWidth() const { return int(pixelRect().width); }
    int pixelHeight() const { return int(pixelRect().height); }
    // Width over height of the pixel rectangle (1 when it is empty).
    float aspect() const;

    const std::shared_ptr<RenderTexture>& targetTexture() const { return targetTexture_; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> t) { targetTexture_ = std::move(t); }

    Matrix4x4 projectionMatrix() const;
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().Inverse(); }

    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    // A ray from the near plane through the screen point.
    Ray ScreenPointToRay(Vector3 screen) const;
    Ray ViewportPointToRay(Vector3 viewport) const;

    // Draws one frame (headless: records it on the target texture).
    void Render();

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    Vector2 TargetSize() const;
    Rect rect_{0, 0, 1, 1};
    std::shared_ptr<RenderTexture> targetTexture_;
    uint64_t enableOrder_ = 0;
};

} // namespace engine
