#pragma once
#include <array>

#include "engine/Math.h"
#include "engine/Transform.h"

namespace engine::ui {

// The transform of UI nodes: a rectangle placed relative to the parent's rectangle.
//  - anchorMin/anchorMax: normalised points of the parent's rectangle the corners follow;
//  - pivot: the normalised point of this rectangle that sits at the node's position;
//  - anchoredPosition: the pivot's offset from the anchor reference point (the point between
//    the anchors chosen by the pivot);
//  - sizeDelta: the rectangle's size minus the distance between the anchors.
// When the parent's rectangle changes, children keep their anchors and anchored positions, so
// stretched children stretch with it. A parent without a RectTransform counts as a zero rectangle.
class RectTransform : public engine::Transform {
public:
    enum class Edge { Left, Right, Top, Bottom };
    enum class Axis { Horizontal, Vertical };

    const char* TypeName() const override { return "RectTransform"; }

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    Vector3 anchoredPosition3D() const { return {anchoredPosition_.x, anchoredPosition_.y, localPosition().z}; }
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    // Keeps the anchored position: the rectangle moves around the node's position.
    void SetPivot(Vector2 v);
    void SetSizeDelta(Vector2 v);
    void SetAnchoredPosition(Vector2 v);
    void SetAnchoredPosition3D(Vector3 v);

    // Corner offsets from the anchors (lower left and upper right).
    Vector2 offsetMin() const { return anchoredPosition_ - Vector2::Scale(sizeDelta_, pivot_); }
    Vector2 offsetMax() const { return anchoredPosition_ + Vector2::Scale(sizeDelta_, Vector2{1, 1} - pivot_); }
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);

    // The rectangle in the node's own space (the pivot at the origin).
    Rect rect() const;
    Vector2 size() const { return rect().size(); }
    // Corners in local or world space: lower left, upper left, upper right, lower right.
    std::array<Vector3, 4> GetLocalCorners() const;
    std::array<Vector3, 4> GetWorldCorners() const;

    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors the rectangle to one edge of the parent, `inset` from it, with `size` along that axis.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    // The rectangle of the parent (zero when the parent has none).
    Rect ParentRect() const;
    // Rebuilds the local position from the anchored position after the parent's rectangle
    // changed, and passes the change on to the children.
    void ParentRectChanged();

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

    // Bumped whenever the rectangle's size or placement changes (layout and graphics read it).
    uint32_t rectVersion() const { return rectVersion_; }

protected:
    void Changed() override;

private:
    Vector2 AnchorReference(const Rect& parent) const;
    void ApplyPosition();
    void SizeChanged();

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100, 100};
    Vector2 anchoredPosition_{};
    uint32_t rectVersion_ = 0;
    bool applying_ = false;
    const Node* lastParent_ = nullptr;
};

// The RectTransform of a node, or null when it has a plain transform.
RectTransform* GetRectTransform(const Node* node);
// The node's RectTransform, replacing a plain transform first.
RectTransform* EnsureRectTransform(Node* node);

} // namespace engine::ui
