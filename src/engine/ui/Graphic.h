#pragma once
#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/VertexHelper.h"

namespace engine {
class Camera;
class Texture;
}

namespace engine::ui {

class Canvas;
class Graphic;
class RectTransform;

// Changes the mesh of a graphic on the same node after the graphic built it, before it is drawn.
class MeshModifier {
public:
    virtual ~MeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
};

// Base of mesh effects: a component with ModifyMesh that rebuilds its graphic's mesh when it is
// enabled, disabled or destroyed. Only active effects run.
class BaseMeshEffect : public engine::Component, public MeshModifier {
public:
    const char* TypeName() const override { return "BaseMeshEffect"; }
    Graphic* graphic() const;
    bool IsActive() const { return isActiveAndEnabled(); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void MarkGraphicDirty() const;
};

// A point test a component puts on rays that reach graphics below it (masks, canvas groups).
class RaycastFilter {
public:
    virtual ~RaycastFilter() = default;
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, engine::Camera* camera) const = 0;
};

// A visible UI element that builds a vertex mesh over its rectangle. The mesh is rebuilt when it
// is marked dirty (or the rectangle changed) and is read: by the canvas every frame, or on demand
// through mesh(). After OnPopulateMesh builds it, every active MeshModifier on the node changes it
// in component order.
class Graphic : public engine::Component {
public:
    const char* TypeName() const override { return "Graphic"; }

    Color color() const { return color_; }
    void SetColor(Color c);
    // Whether pointer rays can hit this graphic.
    bool raycastTarget = true;
    // Insets of the ray-hit area from the rectangle (left, bottom, right, top).
    Vector4 raycastPadding;

    RectTransform* rectTransform() const;
    Canvas* canvas() const;
    virtual engine::Texture* mainTexture() const { return nullptr; }

    void SetVerticesDirty();
    void SetLayoutDirty();
    void SetAllDirty() {
        SetVerticesDirty();
        SetLayoutDirty();
    }
    bool IsVerticesDirty() const;

    // The built mesh (rebuilt first when dirty).
    const UIMesh& mesh();
    void Rebuild();
    int rebuildCount() const { return rebuildCount_; }

    // The rectangle in local space, with its corners snapped to whole pixels on pixel-perfect
    // screen canvases.
    Rect GetPixelAdjustedRect() const;
    Vector2 PixelAdjustPoint(Vector2 point) const;

    // Whether a ray at the screen point may hit this graphic: no canvas group above lets rays
    // through and every raycast filter above accepts the point.
    virtual bool Raycast(Vector2 screenPoint, engine::Camera* camera) const;
    virtual void SetNativeSize() {}

    // Colour the renderer multiplies the mesh with (selectable transitions set it).
    Color canvasRendererColor() const { return rendererColor_; }
    void CrossFadeColor(Color target) { rendererColor_ = target; }
    // The alpha the renderer applies: canvas groups above times the renderer colour's alpha.
    float InheritedAlpha() const;

    // Whether an enabled graphic lives on the node (a quick test for tree walks).
    static bool HasGraphics(const Node* node);

    // Draw order index in its root canvas (set when the canvas collects its graphics).
    int depth() const { return depth_; }
    void SetDepth(int d) { depth_ = d; }

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    // Builds the mesh; the default is one quad over the pixel-adjusted rectangle in `color`.
    virtual void OnPopulateMesh(VertexHelper& vh);
    void OnEnable() override;
    void OnDisable() override;
    Color32 vertexColor() const { return Color32::From(color_); }

private:
    Color color_ = Color::White();
    Color rendererColor_ = Color::White();
    UIMesh mesh_;
    bool verticesDirty_ = true;
    uint32_t builtRectVersion_ = 0xffffffffu;
    int rebuildCount_ = 0;
    int depth_ = -1;
};

// Clips rays to its rectangle (the viewport of scroll views): graphics below it are hit only
// inside it.
class RectMask2D : public engine::Component, public RaycastFilter {
public:
    const char* TypeName() const override { return "RectMask2D"; }
    bool IsRaycastLocationValid(Vector2 screenPoint, engine::Camera* camera) const override;
};

// A mask shaped by the graphic on its node; for rays it clips like RectMask2D.
class Mask : public engine::Component, public RaycastFilter {
public:
    const char* TypeName() const override { return "Mask"; }
    bool showMaskGraphic = true;
    bool IsRaycastLocationValid(Vector2 screenPoint, engine::Camera* camera) const override;
    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
};

// Reading helpers for template fields.
namespace fields {
bool ReadColor(const nlohmann::json& f, const char* key, Color& out);
bool ReadVec2(const nlohmann::json& f, const char* key, Vector2& out);
bool ReadVec4(const nlohmann::json& f, const char* key, Vector4& out);
nlohmann::json ColorJson(Color c);
}

} // namespace engine::ui
