/*
 * Works out a rectangle from the parent's rectangle, anchors, pivot and size delta, and keeps the
 * anchored position in step with the base transform's local position. The rectangle is not stored:
 * rect() recomputes it up the parent chain on each call. Layout setters store their values, then
 * ApplyPosition writes the local position and SizeChanged carries size changes down to child
 * rectangles. In the other direction, Changed derives the anchored position from the local one,
 * with applying_ telling the two directions apart.
 */
#include "engine/ui/RectTransform.h"

#include <nlohmann/json.hpp>

#include "engine/Node.h"

namespace engine::ui {

RectTransform* GetRectTransform(const Node* node) {
    return node ? dynamic_cast<RectTransform*>(&node->transform()) : nullptr;
}

RectTransform* EnsureRectTransform(Node* node) {
    if (!node) return nullptr;
    if (auto* rt = GetRectTransform(node)) return rt;
    return node->ReplaceTransform<RectTransform>();
}

// Falls back to a default Rect when there is no node, no parent, or a parent whose transform is
// not a RectTransform.
Rect RectTransform::ParentRect() const {
    Node* n = node();
    Node* p = n ? n->GetParent() : nullptr;
    if (auto* prt = GetRectTransform(p)) return prt->rect();
    return {};
}

// The point in the parent that the anchored position is measured from. With anchors 0 to 1, pivot
// 0.5 and a parent at x -100, width 200, it is -100 + 200 * 0.5 = 0.
Vector2 RectTransform::AnchorReference(const Rect& pr) const {
    Vector2 a{anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x,
              anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y};
    return {pr.x + pr.width * a.x, pr.y + pr.height * a.y};
}

// The result is relative to the pivot, which sits at the local origin. Parent width 200, anchors 0
// to 1, size delta -20 and pivot 0.5 give w = 180 and x = -90.
Rect RectTransform::rect() const {
    Rect pr = ParentRect();
    float w = pr.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x;
    float h = pr.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y;
    return {-pivot_.x * w, -pivot_.y * h, w, h};
}

void RectTransform::Changed() {
    Transform::Changed();
    if (!node()) return;
    if (node()->GetParent() != lastParent_) {
        // Moved to another parent: the parent's rectangle (and so this one's size) changed.
        lastParent_ = node()->GetParent();
        SizeChanged();
    }
    // During ApplyPosition the anchored position is the source, so it must not be derived back
    // from the local position being written.
    if (applying_) return;
    // The position was set directly (or the node moved to another parent): the anchored
    // position follows the local position.
    Vector3 lp = localPosition();
    anchoredPosition_ = Vector2{lp.x, lp.y} - AnchorReference(ParentRect());
}

void RectTransform::ApplyPosition() {
    if (!node()) return;
    Vector2 ref = AnchorReference(ParentRect());
    Vector3 lp = localPosition();
    applying_ = true;
    SetLocalPosition({anchoredPosition_.x + ref.x, anchoredPosition_.y + ref.y, lp.z});
    applying_ = false;
}

void RectTransform::SizeChanged() {
    ++rectVersion_;
    if (!node()) return;
    // Recurses through ParentRectChanged; a child without a RectTransform is skipped along with
    // its whole subtree.
    for (auto& ch : node()->Children())
        if (auto* c = GetRectTransform(ch.get())) c->ParentRectChanged();
}

void RectTransform::ParentRectChanged() {
    ApplyPosition();
    SizeChanged();
}

void RectTransform::SetAnchorMin(Vector2 v) {
    if (v == anchorMin_) return;
    anchorMin_ = v;
    ApplyPosition();
    SizeChanged();
}
void RectTransform::SetAnchorMax(Vector2 v) {
    if (v == anchorMax_) return;
    anchorMax_ = v;
    ApplyPosition();
    SizeChanged();
}
void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    if (min == anchorMin_ && max == anchorMax_) return;
    anchorMin_ = min;
    anchorMax_ = max;
    ApplyPosition();
    SizeChanged();
}
void RectTransform::SetPivot(Vector2 v) {
    if (v == pivot_) return;
    pivot_ = v;
    ApplyPosition();
    SizeChanged();
}
void RectTransform::SetSizeDelta(Vector2 v) {
    if (v == sizeDelta_) return;
    sizeDelta_ = v;
    // No ApplyPosition here, because the anchor reference does not depend on the size delta.
    SizeChanged();
}
void RectTransform::SetAnchoredPosition(Vector2 v) {
    anchoredPosition_ = v;
    // Moving leaves the size alone, so children need no SizeChanged.
    ApplyPosition();
}
void RectTransform::SetAnchoredPosition3D(Vector3 v) {
    anchoredPosition_ = {v.x, v.y};
    Vector2 ref = AnchorReference(ParentRect());
    applying_ = true;
    SetLocalPosition({v.x + ref.x, v.y + ref.y, v.z});
    applying_ = false;
}

void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 offset = v - offsetMin();
    sizeDelta_ -= offset;
    // Keeps the opposite edge in place: with pivot 0.5, an offset of 10 shrinks the size by 10 and
    // moves the pivot by 5.
    anchoredPosition_ += Vector2::Scale(offset, Vector2{1, 1} - pivot_);
    ApplyPosition();
    SizeChanged();
}

void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 offset = v - offsetMax();
    sizeDelta_ += offset;
    anchoredPosition_ += Vector2::Scale(offset, pivot_);
    ApplyPosition();
    SizeChanged();
}

// Corner order is bottom-left, top-left, top-right, bottom-right.
std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    Rect r = rect();
    return {Vector3{r.xMin(), r.yMin(), 0}, Vector3{r.xMin(), r.yMax(), 0}, Vector3{r.xMax(), r.yMax(), 0},
            Vector3{r.xMax(), r.yMin(), 0}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    auto c = GetLocalCorners();
    Matrix4x4 m = localToWorldMatrix();
    for (auto& p : c) p = m.MultiplyPoint3x4(p);
    return c;
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = axis == Axis::Horizontal ? 0 : 1;
    Rect pr = ParentRect();
    Vector2 sd = sizeDelta_;
    // Removes the share the anchors already supply: parent width 200, anchors 0.25 to 0.75 and
    // size 120 give 120 - 100 = 20.
    if (i == 0) sd.x = size - pr.width * (anchorMax_.x - anchorMin_.x);
    else sd.y = size - pr.height * (anchorMax_.y - anchorMin_.y);
    SetSizeDelta(sd);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    bool vertical = edge == Edge::Top || edge == Edge::Bottom;
    bool end = edge == Edge::Top || edge == Edge::Right;
    float anchor = end ? 1.f : 0.f;
    Vector2 amin = anchorMin_, amax = anchorMax_, sd = sizeDelta_, ap = anchoredPosition_;
    float piv = vertical ? pivot_.y : pivot_.x;
    // For the right edge with inset 10, size 50 and pivot 0.5, pos is -10 - 25 = -35, which puts
    // the right side 10 inside the parent.
    float pos = end ? -inset - size * (1 - piv) : inset + size * piv;
    if (vertical) {
        amin.y = amax.y = anchor;
        sd.y = size;
        ap.y = pos;
    } else {
        amin.x = amax.x = anchor;
        sd.x = size;
        ap.x = pos;
    }
    anchorMin_ = amin;
    anchorMax_ = amax;
    sizeDelta_ = sd;
    anchoredPosition_ = ap;
    ApplyPosition();
    SizeChanged();
}

namespace {
// Leaves out unchanged when it returns false, so absent keys keep their current values.
// Non-numeric elements make get throw.
bool ReadVec2(const nlohmann::json& f, const char* key, Vector2& out) {
    auto it = f.find(key);
    if (it == f.end() || !it->is_array() || it->size() < 2) return false;
    out = {(*it)[0].get<float>(), (*it)[1].get<float>()};
    return true;
}
} // namespace

void RectTransform::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    // Loading the base can reach Changed and overwrite the anchored position, so the old value is
    // restored unless the data holds a position.
    Vector2 keep = anchoredPosition_;
    Transform::Deserialize(f, ctx);
    if (!f.contains("position")) anchoredPosition_ = keep;
    ReadVec2(f, "anchorMin", anchorMin_);
    ReadVec2(f, "anchorMax", anchorMax_);
    ReadVec2(f, "pivot", pivot_);
    ReadVec2(f, "sizeDelta", sizeDelta_);
    Vector2 ap;
    if (ReadVec2(f, "anchoredPosition", ap)) anchoredPosition_ = ap;
    ApplyPosition();
    SizeChanged();
}

void RectTransform::Serialize(nlohmann::json& f, const Node*) const {
    f["anchorMin"] = {anchorMin_.x, anchorMin_.y};
    f["anchorMax"] = {anchorMax_.x, anchorMax_.y};
    f["pivot"] = {pivot_.x, pivot_.y};
    f["sizeDelta"] = {sizeDelta_.x, sizeDelta_.y};
    f["anchoredPosition"] = {anchoredPosition_.x, anchoredPosition_.y};
}

} // namespace engine::ui
