/*
 * Sizes and places screen-space UI roots, runs pending layout, and flattens a canvas tree into a
 * back-to-front list of graphics. Enabled canvases share one registry, which OnEnable and
 * OnDisable maintain and the tree walk and forced updates read. A root canvas does the frame's
 * work for its whole tree in a fixed order: its own rectangle, then dirty layout, then depth
 * numbers and geometry, because later steps use what earlier ones settled. Group settings are not
 * cached; they are combined on demand by climbing from a node. The scaler turns the pixel size of
 * the screen into the factor by which the root rectangle is divided.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {
// The pointers are not owning, so a canvas must leave the list in OnDisable. Being a
// function-local static, the list is built on first use and does not depend on static
// initialization order.
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> r;
    return r;
}
} // namespace

const std::vector<Canvas*>& Canvas::All() { return Registry(); }

// Climbs from the node itself to the top of the tree. A disabled canvas is passed over, so a
// canvas nested under it counts as a root while that one is off. A null node gives null, which
// isRootCanvas and rootCanvas rely on for nodes without a parent.
Canvas* Canvas::Of(const Node* node) {
    for (const Node* n = node; n; n = n->GetParent())
        for (auto& c : n->Components())
            if (auto* cv = dynamic_cast<Canvas*>(c.get()); cv && cv->enabled() && !cv->IsDestroyed()) return cv;
    return nullptr;
}

void Canvas::SetScaleFactor(float f) {
    // UpdateRootRect divides by the factor, so zero and negative values are ignored. The test for
    // equality keeps the scaler's call in every frame cheap.
    if (f <= 0 || f == scaleFactor_) return;
    scaleFactor_ = f;
    UpdateRootRect();
}

void Canvas::SetWorldCamera(engine::Camera* camera) {
    worldCamera_ = camera ? engine::Ref<engine::Camera>(camera) : engine::Ref<engine::Camera>();
    UpdateRootRect();
}

bool Canvas::isRootCanvas() const {
    Node* p = node() ? node()->GetParent() : nullptr;
    return Of(p) == nullptr;
}

Canvas* Canvas::rootCanvas() {
    Canvas* c = this;
    // Each step restarts the search at the parent of the canvas just found; starting at its own
    // node would find the same canvas again and never end.
    for (Canvas* up = Of(node() ? node()->GetParent() : nullptr); up; up = Of(up->node()->GetParent())) c = up;
    return c;
}

// Climbs until a canvas overrides its order or is the root. With a root of order 5 and a plain
// nested canvas of order 9, the nested one yields 5; with overrideSorting set it yields 9.
int Canvas::EffectiveSortingOrder() const {
    if (overrideSorting || isRootCanvas()) return sortingOrder;
    Canvas* up = Of(node()->GetParent());
    return up ? up->EffectiveSortingOrder() : sortingOrder;
}

bool Canvas::IsOverlay() const {
    // The mode of a nested canvas is not looked at: the topmost canvas decides for the whole tree.
    // The cast is needed only because rootCanvas is not const.
    const Canvas* root = const_cast<Canvas*>(this)->rootCanvas();
    if (root->renderMode == RenderMode::ScreenSpaceOverlay) return true;
    return root->renderMode == RenderMode::ScreenSpaceCamera && !root->worldCamera();
}

Vector2 Canvas::ScreenSize() const {
    const Canvas* root = const_cast<Canvas*>(this)->rootCanvas();
    if (root->renderMode == RenderMode::ScreenSpaceCamera)
        if (engine::Camera* cam = root->worldCamera()) {
            // A camera that draws to part of the screen gives the canvas the size of that part
            // only.
            Rect r = cam->pixelRect();
            return {r.width, r.height};
        }
    const Screen& s = Runtime::Get().screen;
    return {float(s.width), float(s.height)};
}

void Canvas::UpdateRootRect() {
    // Nested and world-space canvases keep the rectangle they were given.
    if (!node() || !isRootCanvas() || renderMode == RenderMode::WorldSpace) return;
    RectTransform* rt = EnsureRectTransform(node());
    Vector2 screen = ScreenSize();
    // On a 1920x1080 screen a factor of 2 gives a rectangle of 960x540 units.
    Vector2 size = screen / scaleFactor_;
    // With both anchors at one point the parent's size adds nothing, so the size delta set below
    // is the full size of the rectangle.
    if (rt->anchorMin() != Vector2{0, 0} || rt->anchorMax() != Vector2{0, 0}) rt->SetAnchors({0, 0}, {0, 0});
    if (rt->pivot() != Vector2{0.5f, 0.5f}) rt->SetPivot({0.5f, 0.5f});
    rt->SetSizeDelta(size);
    if (engine::Camera* cam = worldCamera(); cam && renderMode == RenderMode::ScreenSpaceCamera) {
        // In front of the camera at planeDistance, scaled to fill its view. A camera inside the
        // canvas's own tree would move with it, so such a canvas stays where it was placed.
        Node* camNode = cam->node();
        // The size has already been set here; only the placement is skipped. The height test
        // guards the division by screen.y below.
        if (!camNode || camNode == node() || camNode->IsChildOf(node()) || screen.y <= 0) return;
        const Transform& ct = camNode->transform();
        float d = planeDistance;
        // Height of the camera's view at distance d. An orthographic size is half the height; in
        // perspective, a distance of 100 and a field of view of 60 degrees give 2 * 100 *
        // tan(30°), about 115.5.
        float worldHeight = cam->orthographic ? 2.f * cam->orthographicSize
                                              : 2.f * d * std::tan(cam->fieldOfView * 0.5f * kDeg2Rad);
        // World units per canvas unit. The rectangle is screen.y / scaleFactor_ units high, so
        // multiplying by this gives worldHeight again, whatever the scale factor is.
        float s = worldHeight * scaleFactor_ / screen.y;
        Vector3 pos = ct.position() + ct.forward() * d;
        // The small tolerances here and below keep rounding noise from rewriting the transform of
        // a canvas that has not really moved.
        if (Vector3::Distance(rt->position(), pos) > 1e-5f) rt->SetPosition(pos);
        if (Quaternion::Angle(rt->rotation(), ct.rotation()) > 1e-3f) rt->SetRotation(ct.rotation());
        Vector3 parentScale = node()->GetParent() ? node()->GetParent()->transform().lossyScale() : Vector3::One();
        // The wanted scale is in world terms but is stored relative to the parent, so the parent's
        // scale is divided out. An axis with a parent scale of 0 is left undivided.
        auto div = [](float a, float b) { return b != 0.f ? a / b : a; };
        Vector3 scale{div(s, parentScale.x), div(s, parentScale.y), div(s, parentScale.z)};
        if (Vector3::Distance(rt->localScale(), scale) > 1e-7f) rt->SetLocalScale(scale);
        return;
    }
    // Overlay placement, also used in camera mode while no camera is set. The pivot is the centre,
    // so on a 1920x1080 screen with factor 2 the 960x540 rectangle sits at (960, 540), scaled by
    // 2, and spans 0 to 1920 and 0 to 1080 in its parent's space.
    Vector3 scale{scaleFactor_, scaleFactor_, scaleFactor_};
    if (rt->localScale() != scale) rt->SetLocalScale(scale);
    Vector3 pos{screen.x / 2, screen.y / 2, 0};
    if (rt->localPosition() != pos) rt->SetLocalPosition(pos);
    if (rt->localRotation() != Quaternion::Identity()) rt->SetLocalRotation(Quaternion::Identity());
}

void Canvas::Awake() { EnsureRectTransform(node()); }

// The dirty flag makes the next update lay out the whole tree, since marks may have been missed
// while the canvas was off.
void Canvas::OnEnable() {
    Registry().push_back(this);
    UpdateRootRect();
    layoutDirty_ = true;
}

void Canvas::OnDisable() { std::erase(Registry(), this); }

void Canvas::Update() {
    // A nested canvas does nothing of its own here, as the root's draw list already walks through
    // it.
    if (isRootCanvas()) UpdateCanvas();
}

namespace {
// Visits a node before its children and the children in order, which yields back to front.
// Raycaster and sorting order are passed by value, so what a nested canvas changes holds for its
// subtree and does not leak to its siblings. Entries carry their sorting order but are not sorted
// by it here.
struct Walk {
    const std::vector<Canvas*>& canvases;
    std::vector<Canvas::DrawEntry>& out;
    // Looks in the registry, so only enabled canvases affect the inherited values.
    Canvas* CanvasOn(const Node* n) const {
        for (Canvas* c : canvases)
            if (c->node() == n) return c;
        return nullptr;
    }
    void operator()(const Node* n, const GraphicRaycaster* raycaster, int sortingOrder, bool isRoot) {
        if (!n->activeInHierarchy()) return;
        if (Canvas* cv = CanvasOn(n)) {
            // A canvas without an active raycaster keeps the one inherited from above.
            if (auto* r = n->GetComponent<GraphicRaycaster>(); r && r->isActiveAndEnabled()) raycaster = r;
            if (isRoot || cv->overrideSorting) sortingOrder = cv->sortingOrder;
        }
        if (Graphic::HasGraphics(n))
            for (auto& c : n->Components())
                if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->isActiveAndEnabled())
                    out.push_back({g, raycaster, sortingOrder});
        for (auto& ch : n->Children()) (*this)(ch.get(), raycaster, sortingOrder, false);
    }
};
} // namespace

// Empties the given list first, so a caller can reuse one buffer. The walk may start at a nested
// canvas, in which case it is seeded with the values a walk from the root would have brought
// there.
void Canvas::CollectDrawList(std::vector<DrawEntry>& out) const {
    out.clear();
    if (!node()) return;
    Walk walk{Registry(), out};
    const Canvas* root = const_cast<Canvas*>(this)->rootCanvas();
    // Inherited values for a nested canvas come from the canvases above it.
    const GraphicRaycaster* raycaster = nullptr;
    int sortingOrder = root->sortingOrder;
    if (root != this) {
        // A raycaster counts only on a node that also has a canvas, as in the walk.
        for (const Node* n = node()->GetParent(); n; n = n->GetParent())
            if (auto* r = n->GetComponent<GraphicRaycaster>(); r && r->isActiveAndEnabled() && n->GetComponent<Canvas>()) {
                raycaster = r;
                break;
            }
        sortingOrder = EffectiveSortingOrder();
    }
    walk(node(), raycaster, sortingOrder, root == this);
}

std::vector<Graphic*> Canvas::GraphicsInDrawOrder() const {
    std::vector<DrawEntry> entries;
    CollectDrawList(entries);
    std::vector<Graphic*> out;
    out.reserve(entries.size());
    for (auto& e : entries) out.push_back(e.graphic);
    return out;
}

// Adds each node once. References are kept instead of pointers because the node may be gone by the
// next update, where one that gives null is skipped.
void Canvas::MarkLayoutRootDirty(Node* root) {
    if (!root) return;
    for (auto& r : dirtyLayoutRoots_)
        if (r.get() == root) return;
    dirtyLayoutRoots_.emplace_back(root);
}

void Canvas::UpdateCanvas() {
    UpdateRootRect();
    if (layoutDirty_) {
        // Cleared before the rebuild, so a mark set during it survives until the next update.
        // Single roots are dropped because the full pass covers them.
        layoutDirty_ = false;
        dirtyLayoutRoots_.clear();
        if (auto* rt = GetRectTransform(node())) LayoutRebuilder::Rebuild(*rt);
    } else if (!dirtyLayoutRoots_.empty()) {
        // Moved out first, so roots marked during a rebuild go into a fresh list and do not change
        // the one being iterated.
        auto roots = std::move(dirtyLayoutRoots_);
        dirtyLayoutRoots_.clear();
        for (auto& r : roots) {
            Node* n = r.get();
            if (!n || !n->activeInHierarchy()) continue;
            // A root inside another dirty root is laid out with it.
            bool covered = false;
            // With A, A/B and C marked, only A and C are rebuilt. An inactive outer root cannot
            // hide an active inner one, since everything below it is inactive too.
            for (auto& o : roots)
                if (o.get() && o.get() != n && n->IsChildOf(o.get())) covered = true;
            if (covered) continue;
            if (auto* rt = GetRectTransform(n)) LayoutRebuilder::Rebuild(*rt);
        }
    }
    // Collected after layout, so nodes that layout switched on or off are listed correctly.
    std::vector<DrawEntry> entries;
    CollectDrawList(entries);
    int depth = 0;
    for (auto& e : entries) {
        // Depth 0 is the backmost graphic, and numbering runs on through nested canvases. It is
        // set for every entry, while geometry is rebuilt only where it is dirty.
        e.graphic->SetDepth(depth++);
        if (e.graphic->IsVerticesDirty()) e.graphic->Rebuild();
    }
}

void Canvas::ForceUpdateCanvases() {
    // Works on a copy, as an update may enable or disable canvases and so change the registry
    // during the loop.
    auto all = Registry();
    for (Canvas* c : all)
        if (c->isRootCanvas()) c->UpdateCanvas();
}

// Missing keys keep the current values. The mode and plane distance are read before the scale
// factor and camera, because those two setters place the canvas at once using them.
void Canvas::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    renderMode = RenderMode(f.value("renderMode", int(renderMode)));
    sortingOrder = f.value("sortingOrder", sortingOrder);
    overrideSorting = f.value("overrideSorting", overrideSorting);
    pixelPerfect = f.value("pixelPerfect", pixelPerfect);
    planeDistance = f.value("planeDistance", planeDistance);
    referencePixelsPerUnit = f.value("referencePixelsPerUnit", referencePixelsPerUnit);
    if (f.contains("scaleFactor")) SetScaleFactor(f["scaleFactor"].get<float>());
    // "worldCamera" names a node of the template; its first component that is a camera is used.
    if (auto it = f.find("worldCamera"); it != f.end() && it->is_string()) {
        Node* camNode = ctx.FindNode(it->get<std::string>());
        // A name that finds no node or no camera clears the camera; a missing or non-string key
        // leaves it alone.
        SetWorldCamera(camNode ? camNode->GetComponent<engine::Camera>() : nullptr);
    }
}

void Canvas::Serialize(nlohmann::json& f, const Node* root) const {
    // Enums are saved as numbers, so renumbering them would change the meaning of saved templates.
    f["renderMode"] = int(renderMode);
    f["sortingOrder"] = sortingOrder;
    f["overrideSorting"] = overrideSorting;
    f["pixelPerfect"] = pixelPerfect;
    f["planeDistance"] = planeDistance;
    f["referencePixelsPerUnit"] = referencePixelsPerUnit;
    f["scaleFactor"] = scaleFactor_;
    if (auto* cam = worldCamera(); cam && cam->node() && root) {
        const Node* n = cam->node();
        std::string path;
        // Builds the path from the camera upwards: first "Eye", then "Rig/Eye". If the climb ends
        // without meeting root, the camera lies outside the saved tree and is not written.
        for (; n && n != root; n = n->GetParent()) path = path.empty() ? n->GetName() : n->GetName() + "/" + path;
        if (n == root) f["worldCamera"] = path;
    }
}

// ---- CanvasGroup -----------------------------------------------------------------------------

namespace {
// Calls fn for active groups from the nearest one upwards until fn returns false. A group with
// ignoreParentGroups is still applied itself before the climb ends; a disabled group is skipped
// along with that flag.
template <class Fn>
void ForEachGroup(const Node* node, Fn fn) {
    for (const Node* n = node; n; n = n->GetParent()) {
        for (auto& c : n->Components()) {
            auto* g = dynamic_cast<CanvasGroup*>(c.get());
            if (!g || !g->isActiveAndEnabled()) continue;
            if (!fn(*g)) return;
            if (g->ignoreParentGroups) return;
        }
    }
}
} // namespace

float CanvasGroup::InheritedAlpha(const Node* node) {
    float a = 1.f;
    ForEachGroup(node, [&](const CanvasGroup& g) {
        // Two nested groups of 0.5 give 0.25; without a group the result is 1.
        a *= g.alpha();
        return true;
    });
    return a;
}

bool CanvasGroup::AllowsInteraction(const Node* node) {
    bool ok = true;
    ForEachGroup(node, [&](const CanvasGroup& g) {
        if (!g.interactable) ok = false;
        // Returning the flag ends the climb at the first group that forbids interaction, as
        // nothing above can allow it again.
        return ok;
    });
    return ok;
}

bool CanvasGroup::AllowsRaycast(const Node* node) {
    bool ok = true;
    ForEachGroup(node, [&](const CanvasGroup& g) {
        if (!g.blocksRaycasts) ok = false;
        return ok;
    });
    return ok;
}

void CanvasGroup::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    // Goes through the setter so that a loaded alpha is clamped to 0..1.
    SetAlpha(f.value("alpha", alpha_));
    interactable = f.value("interactable", interactable);
    blocksRaycasts = f.value("blocksRaycasts", blocksRaycasts);
    ignoreParentGroups = f.value("ignoreParentGroups", ignoreParentGroups);
}

void CanvasGroup::Serialize(nlohmann::json& f, const Node*) const {
    f["alpha"] = alpha_;
    f["interactable"] = interactable;
    f["blocksRaycasts"] = blocksRaycasts;
    f["ignoreParentGroups"] = ignoreParentGroups;
}

// ---- CanvasScaler ----------------------------------------------------------------------------

float CanvasScaler::ComputeScaleFactor(Vector2 size) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    // Keeps zero out of the divisions and logarithms below.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || size.x <= 0 || size.y <= 0) return 1.f;
    float sx = size.x / referenceResolution.x, sy = size.y / referenceResolution.y;
    switch (screenMatchMode) {
    // For a 1600x600 screen and an 800x600 reference the ratios are 2 and 1. Expand takes 1, a
    // canvas of 1600x600 units that is never smaller than the reference; Shrink takes 2, a canvas
    // of 800x300 that is never larger.
    case ScreenMatchMode::Expand: return std::min(sx, sy);
    case ScreenMatchMode::Shrink: return std::max(sx, sy);
    case ScreenMatchMode::MatchWidthOrHeight:
    default: {
        // Blends the ratios as powers of two, so opposite ratios cancel: 2 and 0.5 at a match of
        // 0.5 give 1, where a plain average would give 1.25.
        float lw = std::log2(sx), lh = std::log2(sy);
        float m = Clamp01(matchWidthOrHeight);
        return std::pow(2.f, lw + (lh - lw) * m);
    }
    }
}

// Runs on enable and in each update, so it follows screen changes but also overwrites a factor set
// directly on the canvas. ScreenSize is in pixels and does not depend on the factor, so repeated
// calls do not drift.
void CanvasScaler::Apply() {
    auto* c = node() ? node()->GetComponent<Canvas>() : nullptr;
    if (!c || !c->isRootCanvas()) return;
    c->SetScaleFactor(ComputeScaleFactor(c->ScreenSize()));
    c->referencePixelsPerUnit = referencePixelsPerUnit;
}

// Only stores the settings; the canvas gets them at the next Apply.
void CanvasScaler::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    uiScaleMode = ScaleMode(f.value("uiScaleMode", int(uiScaleMode)));
    scaleFactor = f.value("scaleFactor", scaleFactor);
    fields::ReadVec2(f, "referenceResolution", referenceResolution);
    screenMatchMode = ScreenMatchMode(f.value("screenMatchMode", int(screenMatchMode)));
    matchWidthOrHeight = f.value("matchWidthOrHeight", matchWidthOrHeight);
    referencePixelsPerUnit = f.value("referencePixelsPerUnit", referencePixelsPerUnit);
}

void CanvasScaler::Serialize(nlohmann::json& f, const Node*) const {
    f["uiScaleMode"] = int(uiScaleMode);
    f["scaleFactor"] = scaleFactor;
    f["referenceResolution"] = {referenceResolution.x, referenceResolution.y};
    f["screenMatchMode"] = int(screenMatchMode);
    f["matchWidthOrHeight"] = matchWidthOrHeight;
    f["referencePixelsPerUnit"] = referencePixelsPerUnit;
}

} // namespace engine::ui
