/*
 * Builds and caches the mesh of a UI element, decides whether a pointer ray may reach it, and
 * reads and writes its template fields. Changes only raise a dirty flag; the work waits until
 * mesh() is read, which populates a VertexHelper, passes it through the node's mesh modifiers and
 * stores the result with the rectangle version it was built for. Raycast walks from the node up
 * through its parents and lets canvas groups and filters reject the point.
 */
#include "engine/ui/Graphic.h"

#include <cmath>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine::ui {

namespace fields {
bool ReadColor(const nlohmann::json& f, const char* key, Color& out) {
    auto it = f.find(key);
    // On a missing or short array `out` stays untouched, so callers keep their current value.
    // Three numbers are enough: [1, 0, 0] reads as opaque red.
    if (it == f.end() || !it->is_array() || it->size() < 3) return false;
    out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(),
           it->size() > 3 ? (*it)[3].get<float>() : 1.f};
    return true;
}
bool ReadVec2(const nlohmann::json& f, const char* key, Vector2& out) {
    auto it = f.find(key);
    if (it == f.end() || !it->is_array() || it->size() < 2) return false;
    out = {(*it)[0].get<float>(), (*it)[1].get<float>()};
    return true;
}
bool ReadVec4(const nlohmann::json& f, const char* key, Vector4& out) {
    auto it = f.find(key);
    if (it == f.end() || !it->is_array() || it->size() < 4) return false;
    out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(), (*it)[3].get<float>()};
    return true;
}
nlohmann::json ColorJson(Color c) { return {c.r, c.g, c.b, c.a}; }
} // namespace fields

// ---- BaseMeshEffect --------------------------------------------------------------------------

Graphic* BaseMeshEffect::graphic() const { return node() ? node()->GetComponent<Graphic>() : nullptr; }

void BaseMeshEffect::MarkGraphicDirty() const {
    if (auto* g = graphic()) g->SetVerticesDirty();
}
// Rebuild skips inactive effects, so each change of state needs a new mesh to add or remove this
// effect's changes.
void BaseMeshEffect::OnEnable() { MarkGraphicDirty(); }
void BaseMeshEffect::OnDisable() { MarkGraphicDirty(); }
void BaseMeshEffect::OnDestroy() { MarkGraphicDirty(); }

// ---- Graphic ---------------------------------------------------------------------------------

RectTransform* Graphic::rectTransform() const { return GetRectTransform(node()); }
Canvas* Graphic::canvas() const { return Canvas::Of(node()); }

void Graphic::SetColor(Color c) {
    if (c == color_) return;
    color_ = c;
    SetVerticesDirty();
}

void Graphic::SetVerticesDirty() { verticesDirty_ = true; }

void Graphic::SetLayoutDirty() { LayoutRebuilder::MarkLayoutForRebuild(rectTransform()); }

namespace {
// Counts enabled graphics per node instead of storing a flag, because disabling one of two
// graphics must leave the node listed.
std::unordered_map<const Node*, int>& GraphicNodes() {
    static std::unordered_map<const Node*, int> m;
    return m;
}
} // namespace

bool Graphic::HasGraphics(const Node* node) { return GraphicNodes().count(node) != 0; }

bool Graphic::IsVerticesDirty() const {
    auto* rt = rectTransform();
    // Comparing versions catches a resized rectangle without the transform having to notify its
    // graphics.
    return verticesDirty_ || (rt && rt->rectVersion() != builtRectVersion_);
}

// The reference points at the cached member, so its contents change with the next rebuild.
const UIMesh& Graphic::mesh() {
    if (IsVerticesDirty()) Rebuild();
    return mesh_;
}

void Graphic::Rebuild() {
    VertexHelper vh;
    OnPopulateMesh(vh);
    if (node())
        for (auto& c : node()->Components()) {
            auto* m = dynamic_cast<MeshModifier*>(c.get());
            if (!m || c->IsDestroyed()) continue;
            // Mesh effects must be active in the hierarchy as well as enabled; other modifiers
            // only need their own enabled flag, tested next.
            if (auto* effect = dynamic_cast<BaseMeshEffect*>(c.get()); effect && !effect->IsActive()) continue;
            if (!c->enabled()) continue;
            m->ModifyMesh(vh);
        }
    vh.FillMesh(mesh_);
    // Cleared after the modifiers have run, so marking the graphic dirty during a build does not
    // trigger another one.
    verticesDirty_ = false;
    if (auto* rt = rectTransform()) builtRectVersion_ = rt->rectVersion();
    ++rebuildCount_;
}

Vector2 Graphic::PixelAdjustPoint(Vector2 p) const {
    Canvas* c = canvas();
    if (!c || !c->pixelPerfect || !c->IsOverlay() || !node()) return p;
    const Transform& t = node()->transform();
    // Rounding happens in world space, where one overlay unit is taken as a pixel, and the result
    // is mapped back. With an unscaled node at x = 100.3, local 10 becomes 110.3, then 110, then
    // 9.7.
    Vector3 w = t.TransformPoint({p.x, p.y, 0});
    Vector3 snapped{std::round(w.x), std::round(w.y), w.z};
    Vector3 l = t.InverseTransformPoint(snapped);
    return {l.x, l.y};
}

Rect Graphic::GetPixelAdjustedRect() const {
    auto* rt = rectTransform();
    if (!rt) return {};
    Rect r = rt->rect();
    Canvas* c = canvas();
    if (!c || !c->pixelPerfect || !c->IsOverlay()) return r;
    // Each corner snaps on its own, so the size can change: edges at 10.4 and 20.6 land on 10 and
    // 21, turning a width of 10.2 into 11.
    Vector2 a = PixelAdjustPoint(r.min());
    Vector2 b = PixelAdjustPoint({r.xMax(), r.yMax()});
    return {a.x, a.y, b.x - a.x, b.y - a.y};
}

bool Graphic::Raycast(Vector2 sp, engine::Camera* camera) const {
    if (!isActiveAndEnabled()) return false;
    bool groupsApply = true;
    for (const Node* n = node(); n; n = n->GetParent()) {
        bool stop = false;
        for (auto& comp : n->Components()) {
            if (!comp->isActiveAndEnabled()) continue;
            // Only noted here: the remaining components of this node are still tested before the
            // walk ends.
            if (auto* cv = dynamic_cast<Canvas*>(comp.get()); cv && cv->overrideSorting) stop = true;
            if (auto* g = dynamic_cast<CanvasGroup*>(comp.get())) {
                // After a group that ignores its parents, later groups no longer count, but
                // raycast filters further up still do.
                if (!groupsApply) continue;
                // Tested before `ignoreParentGroups`, so a group's own setting applies even when
                // it shuts out those above.
                if (!g->blocksRaycasts) return false;
                if (g->ignoreParentGroups) groupsApply = false;
                continue;
            }
            if (auto* f = dynamic_cast<RaycastFilter*>(comp.get()))
                if (!f->IsRaycastLocationValid(sp, camera)) return false;
        }
        if (stop) break;
    }
    return true;
}

float Graphic::InheritedAlpha() const { return CanvasGroup::InheritedAlpha(node()) * rendererColor_.a; }

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    Rect r = GetPixelAdjustedRect();
    Color32 c = vertexColor();
    // Corners run lower left, upper left, upper right, lower right, and the two triangles share
    // the diagonal from 0 to 2.
    vh.AddVert({r.xMin(), r.yMin()}, c, {0, 0, 0, 0});
    vh.AddVert({r.xMin(), r.yMax()}, c, {0, 1, 0, 0});
    vh.AddVert({r.xMax(), r.yMax()}, c, {1, 1, 0, 0});
    vh.AddVert({r.xMax(), r.yMin()}, c, {1, 0, 0, 0});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

void Graphic::OnEnable() {
    ++GraphicNodes()[node()];
    // Must come before SetAllDirty, which hands the node's RectTransform to the layout rebuilder.
    EnsureRectTransform(node());
    SetAllDirty();
}

void Graphic::OnDisable() {
    auto& m = GraphicNodes();
    // Removing the entry at zero is what makes HasGraphics false, since it tests for presence and
    // not for the count.
    if (auto it = m.find(node()); it != m.end() && --it->second <= 0) m.erase(it);
    SetLayoutDirty();
}

void Graphic::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    // Fields are written directly and marked dirty once at the end; absent keys keep their present
    // values.
    fields::ReadColor(f, "color", color_);
    raycastTarget = f.value("raycastTarget", raycastTarget);
    fields::ReadVec4(f, "raycastPadding", raycastPadding);
    SetAllDirty();
}

void Graphic::Serialize(nlohmann::json& f, const Node*) const {
    f["color"] = fields::ColorJson(color_);
    f["raycastTarget"] = raycastTarget;
    f["raycastPadding"] = {raycastPadding.x, raycastPadding.y, raycastPadding.z, raycastPadding.w};
}

// ---- Masks -----------------------------------------------------------------------------------

bool RectMask2D::IsRaycastLocationValid(Vector2 sp, engine::Camera* camera) const {
    auto* rt = GetRectTransform(node());
    // Without a RectTransform there is no area to clip to, so the point is accepted.
    return !rt || RectTransformUtility::RectangleContainsScreenPoint(*rt, sp, camera);
}

bool Mask::IsRaycastLocationValid(Vector2 sp, engine::Camera* camera) const {
    auto* rt = GetRectTransform(node());
    return !rt || RectTransformUtility::RectangleContainsScreenPoint(*rt, sp, camera);
}

void Mask::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    showMaskGraphic = f.value("showMaskGraphic", showMaskGraphic);
}

} // namespace engine::ui
