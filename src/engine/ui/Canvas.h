#pragma once
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/render/Camera.h"

namespace engine::ui {

class Graphic;
class GraphicRaycaster;
class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// The root of a UI tree. A root canvas in a screen-space mode covers the screen: its rectangle is
// the screen size divided by the scale factor, so one canvas unit is `scaleFactor` pixels and, in
// overlay mode, world positions under it are screen pixels. Draw order inside a canvas follows the
// hierarchy (later siblings and descendants in front); canvases are ordered by sorting order.
// A camera-mode canvas without a camera behaves like an overlay canvas.
class Canvas : public engine::Component {
public:
    const char* TypeName() const override { return "Canvas"; }

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    // A nested canvas sorts by its own sorting order instead of its place in the parent's.
    bool overrideSorting = false;
    bool pixelPerfect = false;
    float planeDistance = 100.f;
    float referencePixelsPerUnit = 100.f;

    float scaleFactor() const { return scaleFactor_; }
    void SetScaleFactor(float f);
    // The camera of camera-mode canvases (the UI camera); none for overlay canvases.
    engine::Camera* worldCamera() const { return worldCamera_.get(); }
    void SetWorldCamera(engine::Camera* camera);

    bool isRootCanvas() const;
    Canvas* rootCanvas();
    // The sorting order graphics under this canvas draw with (inherited unless overridden).
    int EffectiveSortingOrder() const;
    // Whether screen points map to the canvas plane as pixels (overlay, or camera mode without camera).
    bool IsOverlay() const;
    // The screen size this canvas covers, in pixels.
    Vector2 ScreenSize() const;

    // The nearest enabled canvas at or above `node`.
    static Canvas* Of(const Node* node);
    // Every enabled canvas, in enable order.
    static const std::vector<Canvas*>& All();

    // The enabled graphics drawn by this canvas (and nested canvases), in draw order, back first.
    std::vector<Graphic*> GraphicsInDrawOrder() const;
    struct DrawEntry {
        Graphic* graphic;
        const GraphicRaycaster* raycaster;  // of the nearest canvas above that has one
        int sortingOrder;
    };
    void CollectDrawList(std::vector<DrawEntry>& out) const;

    // Layout and geometry rebuild of this canvas tree, done every frame by root canvases; also
    // available on demand.
    void UpdateCanvas();
    static void ForceUpdateCanvases();
    // The whole tree, or the tree under `root`, needs a layout pass in the next update.
    void MarkLayoutDirty() { layoutDirty_ = true; }
    void MarkLayoutRootDirty(Node* root);
    bool layoutDirty() const { return layoutDirty_ || !dirtyLayoutRoots_.empty(); }

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void UpdateRootRect();
    float scaleFactor_ = 1.f;
    engine::Ref<engine::Camera> worldCamera_;
    bool layoutDirty_ = true;
    std::vector<engine::Ref<engine::Node>> dirtyLayoutRoots_;
};

// One alpha, interactable flag and ray-blocking flag for a node and all its UI descendants.
class CanvasGroup : public engine::Component {
public:
    const char* TypeName() const override { return "CanvasGroup"; }

    float alpha() const { return alpha_; }
    void SetAlpha(float a) { alpha_ = Clamp01(a); }
    bool interactable = true;
    bool blocksRaycasts = true;
    // Groups above this one stop applying.
    bool ignoreParentGroups = false;

    // Product of the alphas of the enabled groups at and above `node`.
    static float InheritedAlpha(const Node* node);
    // False when an enabled group at or above `node` is not interactable.
    static bool AllowsInteraction(const Node* node);
    // False when an enabled group at or above `node` lets rays through.
    static bool AllowsRaycast(const Node* node);

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

private:
    float alpha_ = 1.f;
};

// Sets the scale factor of the root canvas on its node from the screen size.
class CanvasScaler : public engine::Component {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
    const char* TypeName() const override { return "CanvasScaler"; }

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1.f;
    Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.f;
    float referencePixelsPerUnit = 100.f;

    // The scale factor for a screen of `size` pixels.
    float ComputeScaleFactor(Vector2 size) const;
    void Apply();

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void OnEnable() override { Apply(); }
    void Update() override { Apply(); }
};

} // namespace engine::ui
