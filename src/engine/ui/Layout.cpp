/*
 * Measures and places nodes in two directions of travel: sizes are gathered from the children up,
 * then rectangles are handed from the parents down, first for widths and then for heights.
 * Components report minimum, preferred and flexible sizes, which LayoutUtility merges into one
 * figure per node. Groups collect their children during the horizontal measuring step and reuse
 * that list in the steps after it, so the order set by Rebuild matters. Changes do not lay
 * anything out directly; they climb to the topmost enclosing group and mark it dirty on the root
 * canvas. Axis 0 is horizontal and axis 1 vertical throughout.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

// ---- LayoutUtility ---------------------------------------------------------------------------

namespace {
// Merges the answers of a node's enabled sources. The highest priority with a non-negative value
// wins, and equal priorities take the larger value. With values 50 and 80 at priority 0 and 30 at
// priority 1 the result is 30; if the last reports -1, it is 80.
template <class Get>
float LayoutProperty(const RectTransform& rect, Get get, float fallback) {
    const Node* n = rect.node();
    if (!n) return fallback;
    float value = fallback;
    int maxPriority = INT_MIN;
    for (auto& c : n->Components()) {
        auto* src = dynamic_cast<LayoutElementSource*>(c.get());
        if (!src || !c->isActiveAndEnabled()) continue;
        if (auto* le = dynamic_cast<LayoutElement*>(c.get()); le && le->ignoreLayout()) continue;
        int priority = src->layoutPriority();
        if (priority < maxPriority) continue;
        float v = get(*src);
        // A negative value means "no opinion". It is skipped before maxPriority is raised, so a
        // source of lower priority can still supply the value.
        if (v < 0) continue;
        if (priority > maxPriority) {
            value = v;
            maxPriority = priority;
        } else if (v > value) {
            value = v;
        }
    }
    return value;
}

// A disabled LayoutElement does not count, so its ignoreLayout flag has no effect until it is
// enabled.
bool IgnoresLayout(const Node* n) {
    for (auto& c : n->Components())
        if (auto* le = dynamic_cast<LayoutElement*>(c.get()); le && le->isActiveAndEnabled() && le->ignoreLayout())
            return true;
    return false;
}
} // namespace

float LayoutUtility::GetMinSize(const RectTransform& r, int axis) {
    return axis == 0 ? LayoutProperty(r, [](const LayoutElementSource& s) { return s.minWidth(); }, 0)
                     : LayoutProperty(r, [](const LayoutElementSource& s) { return s.minHeight(); }, 0);
}

float LayoutUtility::GetPreferredSize(const RectTransform& r, int axis) {
    float pref = axis == 0 ? LayoutProperty(r, [](const LayoutElementSource& s) { return s.preferredWidth(); }, 0)
                           : LayoutProperty(r, [](const LayoutElementSource& s) { return s.preferredHeight(); }, 0);
    // The preferred size is never below the minimum: minimum 100 and preferred 60 give 100. The
    // groups rely on this when they interpolate between the two.
    return std::max(GetMinSize(r, axis), pref);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& r, int axis) {
    return axis == 0 ? LayoutProperty(r, [](const LayoutElementSource& s) { return s.flexibleWidth(); }, 0)
                     : LayoutProperty(r, [](const LayoutElementSource& s) { return s.flexibleHeight(); }, 0);
}

// ---- LayoutRebuilder -------------------------------------------------------------------------

namespace {
// Goes depth first, children before the node itself, because a group's totals are computed from
// its children's sizes. An inactive node, or a child without a RectTransform, cuts off its whole
// subtree.
void Calculate(Node* n, bool horizontal) {
    if (!n->activeInHierarchy()) return;
    for (auto& ch : n->Children())
        if (GetRectTransform(ch.get())) Calculate(ch.get(), horizontal);
    auto comps = n->Components();
    for (auto& c : comps) {
        auto* src = dynamic_cast<LayoutElementSource*>(c.get());
        if (!src || !c->isActiveAndEnabled()) continue;
        if (horizontal) src->CalculateLayoutInputHorizontal();
        else src->CalculateLayoutInputVertical();
    }
}

// Goes from the parent down, since a child group divides a rectangle that its parent must have set
// first.
void Control(Node* n, bool horizontal) {
    if (!n->activeInHierarchy()) return;
    auto comps = n->Components();
    // The first pass runs controllers that size their own node, the second those that arrange
    // children, so the children are placed in the node's final size.
    for (int pass = 0; pass < 2; ++pass)
        for (auto& c : comps) {
            auto* ctl = dynamic_cast<LayoutController*>(c.get());
            if (!ctl || !c->isActiveAndEnabled() || ctl->ControlsSelf() != (pass == 0)) continue;
            if (horizontal) ctl->SetLayoutHorizontal();
            else ctl->SetLayoutVertical();
        }
    for (auto& ch : n->Children())
        if (GetRectTransform(ch.get())) Control(ch.get(), horizontal);
}
} // namespace

void LayoutRebuilder::Rebuild(RectTransform& root) {
    Node* n = root.node();
    if (!n) return;
    // The horizontal axis is finished before the vertical one is measured because heights can
    // depend on widths: a flexible grid derives its row count from the width just assigned.
    Calculate(n, true);
    Control(n, true);
    Calculate(n, false);
    Control(n, false);
}

namespace {
template <class T>
bool HasEnabled(const Node* n) {
    for (auto& c : n->Components())
        if (dynamic_cast<T*>(c.get()) && c->isActiveAndEnabled()) return true;
    return false;
}
} // namespace

void LayoutRebuilder::MarkLayoutForRebuild(const RectTransform* rect) {
    if (!rect || !rect->node()) return;
    // The layout root: the highest ancestor reached through a chain of layout groups.
    Node* n = rect->node();
    // Climbs while each parent has an enabled LayoutGroup and stops at the first that has none.
    // For a label in a row group inside a column group, the root is the column, since a new label
    // size can change both.
    Node* root = n;
    for (Node* p = n->GetParent(); p && HasEnabled<LayoutGroup>(p); p = p->GetParent()) root = p;
    if (root == n && !HasEnabled<LayoutController>(n)) return;  // nothing lays this node out
    // Marks the root on the outermost canvas and does no layout here; a node outside a canvas is
    // left unmarked.
    if (auto* c = Canvas::Of(root))
        if (auto* r = c->rootCanvas()) r->MarkLayoutRootDirty(root);
}

// ---- LayoutElement ---------------------------------------------------------------------------

void LayoutElement::MarkDirty() { LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform(node())); }

// A missing key keeps the current value. The fields are set directly, without marking the layout
// dirty.
void LayoutElement::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    ignoreLayout_ = f.value("ignoreLayout", ignoreLayout_);
    minWidth_ = f.value("minWidth", minWidth_);
    minHeight_ = f.value("minHeight", minHeight_);
    preferredWidth_ = f.value("preferredWidth", preferredWidth_);
    preferredHeight_ = f.value("preferredHeight", preferredHeight_);
    flexibleWidth_ = f.value("flexibleWidth", flexibleWidth_);
    flexibleHeight_ = f.value("flexibleHeight", flexibleHeight_);
    layoutPriority_ = f.value("layoutPriority", layoutPriority_);
}

void LayoutElement::Serialize(nlohmann::json& f, const Node*) const {
    f["ignoreLayout"] = ignoreLayout_;
    f["minWidth"] = minWidth_;
    f["minHeight"] = minHeight_;
    f["preferredWidth"] = preferredWidth_;
    f["preferredHeight"] = preferredHeight_;
    f["flexibleWidth"] = flexibleWidth_;
    f["flexibleHeight"] = flexibleHeight_;
    f["layoutPriority"] = layoutPriority_;
}

// ---- LayoutGroup -----------------------------------------------------------------------------

RectTransform* LayoutGroup::rect() const { return GetRectTransform(node()); }

void LayoutGroup::SetDirty() { LayoutRebuilder::MarkLayoutForRebuild(rect()); }

// Folds the group's rectangle version and each child's identity, active flag and rectangle version
// into one hash. Order matters in the mixing, so reordering children changes the result as well as
// adding, removing or toggling one.
uint64_t LayoutGroup::Signature() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    if (auto* r = rect()) mix(r->rectVersion());
    for (auto& ch : node()->Children()) {
        mix(ch->InstanceId());
        mix(ch->activeSelf());
        if (auto* cr = GetRectTransform(ch.get())) mix(cr->rectVersion());
    }
    return h;
}

void LayoutGroup::Update() {
    uint64_t s = Signature();
    if (s != signature_) {
        // Stored before marking, so one change marks the layout once rather than on each later
        // call.
        signature_ = s;
        SetDirty();
    }
}

void LayoutGroup::CalculateLayoutInputHorizontal() {
    // This list serves the vertical measuring step and both placing steps, so overrides must call
    // this base method before using rectChildren(). Inactive, destroyed and ignoring children take
    // up no space.
    rectChildren_.clear();
    for (auto& ch : node()->Children()) {
        if (!ch->activeInHierarchy() || ch->IsDestroyed()) continue;
        auto* rt = GetRectTransform(ch.get());
        if (!rt || IgnoresLayout(ch.get())) continue;
        rectChildren_.push_back(rt);
    }
}

void LayoutGroup::SetLayoutInputForAxis(float min, float preferred, float flexible, int axis) {
    totalMin_[axis] = min;
    totalPreferred_[axis] = preferred;
    totalFlexible_[axis] = flexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    // Reads childAlignment as a row-by-row 3x3 grid: the remainder gives the column, the quotient
    // the row, each scaled to 0, 0.5 or 1. Value 5 gives 1 across and 0.5 down, that is right and
    // middle.
    return axis == 0 ? float(int(childAlignment) % 3) * 0.5f : float(int(childAlignment) / 3) * 0.5f;
}

// Places a block of content by alignment, measured from the left or top edge. In a width of 300
// with padding 10 on both sides and content of 180, the surplus is 100; centred, the block starts
// at 10 + 50 = 60. Content that is too large makes the surplus negative, so a centred block
// overflows on both sides.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    float requiredSpace = requiredSpaceWithoutPadding + float(axis == 0 ? padding.horizontal() : padding.vertical());
    float available = rect() ? rect()->rect().size().x * (axis == 0) + rect()->rect().size().y * (axis == 1) : 0;
    float surplus = available - requiredSpace;
    return float(axis == 0 ? padding.left : padding.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
    // With both anchors on the parent's top left corner, sizeDelta is the child's actual size and
    // no longer depends on the parent's.
    child.SetAnchors({0, 1}, {0, 1});
    Vector2 sd = child.sizeDelta();
    if (axis == 0) sd.x = size;
    else sd.y = size;
    // The size must be set before the position, which is worked out from sizeDelta and the pivot.
    child.SetSizeDelta(sd);
    SetChildPositionAlongAxis(child, axis, pos);
}

void LayoutGroup::SetChildPositionAlongAxis(RectTransform& child, int axis, float pos) {
    if (child.anchorMin() != Vector2{0, 1} || child.anchorMax() != Vector2{0, 1}) child.SetAnchors({0, 1}, {0, 1});
    Vector2 ap = child.anchoredPosition();
    Vector2 sd = child.sizeDelta();
    // Turns an edge distance into a pivot position. With pos 20, size 100 and pivot 0.5, x becomes
    // 70 and y becomes -70; y is negated because pos counts downwards while the y axis points up.
    if (axis == 0) ap.x = pos + sd.x * child.pivot().x;
    else ap.y = -pos - sd.y * (1 - child.pivot().y);
    child.SetAnchoredPosition(ap);
}

void LayoutGroup::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    // Padding is taken only as an array of exactly four numbers; otherwise the current padding
    // stays.
    if (auto it = f.find("padding"); it != f.end() && it->is_array() && it->size() == 4)
        padding = {(*it)[0].get<int>(), (*it)[1].get<int>(), (*it)[2].get<int>(), (*it)[3].get<int>()};
    childAlignment = TextAnchor(f.value("childAlignment", int(childAlignment)));
}

void LayoutGroup::Serialize(nlohmann::json& f, const Node*) const {
    f["padding"] = {padding.left, padding.right, padding.top, padding.bottom};
    f["childAlignment"] = int(childAlignment);
}

// ---- Horizontal and vertical groups ----------------------------------------------------------

void HorizontalOrVerticalLayoutGroup::GetChildSizes(const RectTransform& child, int axis, bool controlSize,
                                                    bool forceExpand, float& min, float& preferred,
                                                    float& flexible) const {
    // A child whose size is not controlled counts with its present size as both minimum and
    // preferred, so it neither shrinks nor grows.
    if (!controlSize) {
        min = axis == 0 ? child.sizeDelta().x : child.sizeDelta().y;
        preferred = min;
        flexible = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    // Applies to uncontrolled children too: their slot then grows while their own size stays, and
    // the alignment decides where they sit in it.
    if (forceExpand) flexible = std::max(flexible, 1.f);
}

// Computes the group's own totals from its children. Along the main axis sizes and gaps add up;
// across it the largest child counts. Three children of minimum 50 with spacing 10 and combined
// padding 20 need 20 + 150 + 20 = 190.
void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    float combinedPadding = float(axis == 0 ? padding.horizontal() : padding.vertical());
    bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
    // True when the axis runs across the group's direction: a vertical group on axis 0, or a
    // horizontal one on axis 1.
    bool alongOtherAxis = isVertical ^ (axis == 1);
    const auto& kids = rectChildren();
    for (auto* child : kids) {
        float min, preferred, flexible;
        GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
        if (alongOtherAxis) {
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + spacing;
            totalPreferred += preferred + spacing;
            totalFlexible += flexible;
        }
    }
    if (!alongOtherAxis && !kids.empty()) {
        // The loop added a gap after each child, so the one after the last is taken off again.
        totalMin -= spacing;
        totalPreferred -= spacing;
    }
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    if (!rect()) return;
    Vector2 sz = rect()->rect().size();
    float size = axis == 0 ? sz.x : sz.y;
    bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float alignment = GetAlignmentOnAxis(axis);
    bool alongOtherAxis = isVertical ^ (axis == 1);
    std::vector<RectTransform*> kids = rectChildren();
    // Reverses a local copy; the shared child list keeps its order for the other steps.
    if (reverseArrangement) std::reverse(kids.begin(), kids.end());
    if (alongOtherAxis) {
        float inner = size - float(axis == 0 ? padding.horizontal() : padding.vertical());
        for (auto* child : kids) {
            float min, preferred, flexible;
            GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
            // Fills the inner size within the child's bounds. With inner size 200, minimum 40 and
            // preferred 120, the slot is 120, or 200 if the child is flexible.
            float required = std::clamp(inner, min, flexible > 0 ? size : preferred);
            float start = GetStartOffset(axis, required);
            if (controlSize) {
                SetChildAlongAxis(*child, axis, start, required);
            } else {
                float own = axis == 0 ? child->sizeDelta().x : child->sizeDelta().y;
                SetChildPositionAlongAxis(*child, axis, start + (required - own) * alignment);
            }
        }
        return;
    }
    float pos = float(axis == 0 ? padding.left : padding.top);
    float flexMultiplier = 0;
    float surplus = size - GetTotalPreferredSize(axis);
    if (surplus > 0) {
        // Space beyond the preferred total goes to one of two uses. With no flexible child the
        // whole row shifts by the alignment; GetStartOffset adds the padding itself, hence the
        // subtraction. Otherwise it is shared by flexible weight: a surplus of 90 over a total
        // weight of 3 gives 30 per unit.
        if (GetTotalFlexibleSize(axis) == 0)
            pos = GetStartOffset(axis, GetTotalPreferredSize(axis) -
                                           float(axis == 0 ? padding.horizontal() : padding.vertical()));
        else if (GetTotalFlexibleSize(axis) > 0)
            flexMultiplier = surplus / GetTotalFlexibleSize(axis);
    }
    float minMaxLerp = 0;
    // Below the preferred total, children shrink in step towards their minimum. Totals of 100 and
    // 200 in a size of 150 give 0.5, so a child of minimum 20 and preferred 60 gets 40. Equal
    // totals are skipped to avoid dividing by zero.
    if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
        minMaxLerp = Clamp01((size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)));
    for (auto* child : kids) {
        float min, preferred, flexible;
        GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
        float childSize = min + (preferred - min) * minMaxLerp + flexible * flexMultiplier;
        if (controlSize) {
            SetChildAlongAxis(*child, axis, pos, childSize);
        } else {
            float own = axis == 0 ? child->sizeDelta().x : child->sizeDelta().y;
            SetChildPositionAlongAxis(*child, axis, pos + (childSize - own) * alignment);
        }
        // Advances by the slot, not by the child's own size, so uncontrolled children keep to the
        // same slots that were measured.
        pos += childSize + spacing;
    }
}

void HorizontalOrVerticalLayoutGroup::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    LayoutGroup::Deserialize(f, ctx);
    spacing = f.value("spacing", spacing);
    childForceExpandWidth = f.value("childForceExpandWidth", childForceExpandWidth);
    childForceExpandHeight = f.value("childForceExpandHeight", childForceExpandHeight);
    childControlWidth = f.value("childControlWidth", childControlWidth);
    childControlHeight = f.value("childControlHeight", childControlHeight);
    reverseArrangement = f.value("reverseArrangement", reverseArrangement);
}

void HorizontalOrVerticalLayoutGroup::Serialize(nlohmann::json& f, const Node* root) const {
    LayoutGroup::Serialize(f, root);
    f["spacing"] = spacing;
    f["childForceExpandWidth"] = childForceExpandWidth;
    f["childForceExpandHeight"] = childForceExpandHeight;
    f["childControlWidth"] = childControlWidth;
    f["childControlHeight"] = childControlHeight;
    f["reverseArrangement"] = reverseArrangement;
}

// ---- Grid ------------------------------------------------------------------------------------

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    // The base call must come first, as it fills the child list counted below.
    LayoutGroup::CalculateLayoutInputHorizontal();
    int count = int(rectChildren().size());
    int minColumns, preferredColumns;
    if (constraint == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = std::max(1, constraintCount);
    } else if (constraint == Constraint::FixedRowCount) {
        // Rounds up: 10 children in 3 rows need 4 columns. The small subtraction keeps a rounding
        // error in an exact division from adding a column.
        minColumns = preferredColumns = int(std::ceil(float(count) / float(std::max(1, constraintCount)) - 0.001f));
    } else {
        minColumns = 1;
        // Without a constraint the preferred shape is close to a square: 10 children ask for 4
        // columns.
        preferredColumns = int(std::ceil(std::sqrt(float(count))));
    }
    float pad = float(padding.horizontal());
    // One spacing is taken off because n columns have n - 1 gaps. The flexible size of -1 leaves
    // that value to other sources on the node.
    SetLayoutInputForAxis(pad + (cellSize.x + spacing.x) * float(minColumns) - spacing.x,
                          pad + (cellSize.x + spacing.x) * float(preferredColumns) - spacing.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    int count = int(rectChildren().size());
    int minRows;
    if (constraint == Constraint::FixedColumnCount) {
        minRows = int(std::ceil(float(count) / float(std::max(1, constraintCount)) - 0.001f));
    } else if (constraint == Constraint::FixedRowCount) {
        minRows = std::max(1, constraintCount);
    } else {
        // Uses the width set by the horizontal placing step. Adding one spacing makes up for the
        // gap the last column lacks: width 340, padding 20, cells 100 and spacing 10 give 330 /
        // 110 = 3 columns.
        float width = rect() ? rect()->rect().width : 0;
        int cellCountX = std::max(1, int(std::floor((width - float(padding.horizontal()) + spacing.x + 0.001f) /
                                                    (cellSize.x + spacing.x))));
        minRows = int(std::ceil(float(count) / float(cellCountX)));
    }
    float minSpace = float(padding.vertical()) + (cellSize.y + spacing.y) * float(minRows) - spacing.y;
    SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    const auto& kids = rectChildren();
    int count = int(kids.size());
    // The horizontal step fixes just the cell size. Positions on both axes wait for the vertical
    // step, because the cell arrangement may depend on the final height too.
    if (axis == 0) {
        for (auto* child : kids) {
            child->SetAnchors({0, 1}, {0, 1});
            child->SetSizeDelta(cellSize);
        }
        return;
    }
    // An empty grid must leave here: the clamps below need an upper bound of at least 1.
    if (!rect() || count == 0) return;
    float width = rect()->rect().width, height = rect()->rect().height;
    int cellCountX = 1, cellCountY = 1;
    if (constraint == Constraint::FixedColumnCount) {
        cellCountX = std::max(1, constraintCount);
        // Integer division rounded up: 7 children in 3 columns take 3 rows.
        if (count > cellCountX) cellCountY = count / cellCountX + (count % cellCountX > 0 ? 1 : 0);
    } else if (constraint == Constraint::FixedRowCount) {
        cellCountY = std::max(1, constraintCount);
        if (count > cellCountY) cellCountX = count / cellCountY + (count % cellCountY > 0 ? 1 : 0);
    } else {
        // A step of zero or less sets no limit on how many cells fit, and must not be divided by;
        // the clamp to the child count below brings INT_MAX back to a usable number.
        cellCountX = cellSize.x + spacing.x <= 0
                         ? INT_MAX
                         : std::max(1, int(std::floor((width - float(padding.horizontal()) + spacing.x + 0.001f) /
                                                      (cellSize.x + spacing.x))));
        cellCountY = cellSize.y + spacing.y <= 0
                         ? INT_MAX
                         : std::max(1, int(std::floor((height - float(padding.vertical()) + spacing.y + 0.001f) /
                                                      (cellSize.y + spacing.y))));
    }
    // The corner's remainder by 2 picks left or right, its quotient top or bottom; a 1 mirrors
    // that axis in the loop below.
    int cornerX = int(startCorner) % 2, cornerY = int(startCorner) / 2;
    // perMainAxis is how many cells fit before wrapping, while actualX and actualY count the cells
    // in use. Five children with room for 3 by 4 cells, filled horizontally, use 3 by 2.
    int perMainAxis, actualX, actualY;
    if (startAxis == Axis::Horizontal) {
        perMainAxis = cellCountX;
        actualX = std::clamp(cellCountX, 1, count);
        actualY = std::clamp(cellCountY, 1, int(std::ceil(float(count) / float(perMainAxis))));
    } else {
        perMainAxis = cellCountY;
        actualY = std::clamp(cellCountY, 1, count);
        actualX = std::clamp(cellCountX, 1, int(std::ceil(float(count) / float(perMainAxis))));
    }
    Vector2 required{float(actualX) * cellSize.x + float(actualX - 1) * spacing.x,
                     float(actualY) * cellSize.y + float(actualY - 1) * spacing.y};
    // Aligns the block of used cells, not the whole capacity, so a partly filled grid is still
    // centred or pushed to its edge correctly.
    Vector2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
    for (int i = 0; i < count; ++i) {
        int px, py;
        // With 3 cells per row, child 3 lands in column 0 of row 1; starting from a right corner
        // with 3 columns in use, it moves to column 2.
        if (startAxis == Axis::Horizontal) {
            px = i % perMainAxis;
            py = i / perMainAxis;
        } else {
            px = i / perMainAxis;
            py = i % perMainAxis;
        }
        if (cornerX == 1) px = actualX - 1 - px;
        if (cornerY == 1) py = actualY - 1 - py;
        SetChildAlongAxis(*kids[size_t(i)], 0, start.x + (cellSize.x + spacing.x) * float(px), cellSize.x);
        SetChildAlongAxis(*kids[size_t(i)], 1, start.y + (cellSize.y + spacing.y) * float(py), cellSize.y);
    }
}

void GridLayoutGroup::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    // The base class reads the padding and alignment; the grid then adds its own keys, keeping the
    // current enum or count where one is missing.
    LayoutGroup::Deserialize(f, ctx);
    startCorner = Corner(f.value("startCorner", int(startCorner)));
    startAxis = Axis(f.value("startAxis", int(startAxis)));
    fields::ReadVec2(f, "cellSize", cellSize);
    fields::ReadVec2(f, "spacing", spacing);
    constraint = Constraint(f.value("constraint", int(constraint)));
    constraintCount = f.value("constraintCount", constraintCount);
}

void GridLayoutGroup::Serialize(nlohmann::json& f, const Node* root) const {
    LayoutGroup::Serialize(f, root);
    f["startCorner"] = int(startCorner);
    f["startAxis"] = int(startAxis);
    f["cellSize"] = {cellSize.x, cellSize.y};
    f["spacing"] = {spacing.x, spacing.y};
    f["constraint"] = int(constraint);
    f["constraintCount"] = constraintCount;
}

// ---- ContentSizeFitter -----------------------------------------------------------------------

void ContentSizeFitter::OnEnable() { LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform(node())); }

// Resizes the node to the size its own components report. It depends on that axis having been
// measured already, as Rebuild does before placing; an unconstrained axis keeps its size.
void ContentSizeFitter::Fit(int axis) {
    auto* rt = GetRectTransform(node());
    FitMode mode = axis == 0 ? horizontalFit : verticalFit;
    if (!rt || mode == FitMode::Unconstrained) return;
    float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(*rt, axis) : LayoutUtility::GetPreferredSize(*rt, axis);
    rt->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, size);
}

void ContentSizeFitter::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    horizontalFit = FitMode(f.value("horizontalFit", int(horizontalFit)));
    verticalFit = FitMode(f.value("verticalFit", int(verticalFit)));
}

// The modes are stored as integers, so renumbering the FitMode values would change the meaning of
// saved data.
void ContentSizeFitter::Serialize(nlohmann::json& f, const Node*) const {
    f["horizontalFit"] = int(horizontalFit);
    f["verticalFit"] = int(verticalFit);
}

} // namespace engine::ui
