/*
 * Moves a content rectangle within a view by writing its anchored position, from drags, wheel
 * input, inertia, spring-back or a normalised position. Both rectangles are measured as boxes in
 * the view's local space and cached; nearly all decisions read that cache, so it has to be
 * refreshed before use and after the content moves. Drag handlers place the content relative to
 * where the drag began, while the per-frame step estimates the velocity, applies inertia or the
 * spring once the drag ends, and reports changes against the previous frame's snapshot.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/TemplateFields.h"

namespace engine::ui {

namespace {
float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vector3& v, int axis) { return axis == 0 ? v.x : v.y; }

// Turns a pull past the edge into a smaller visible overshoot that approaches viewSize but does
// not reach it. Pulling 100 past the edge of a 200 view gives (1 - 1 / 1.275) * 200, about 43. The
// sign follows the pull, and an empty view gives 0 instead of dividing by zero.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize == 0) return 0;
    float s = overStretching < 0 ? -1.f : 1.f;
    return (1 - (1 / ((std::fabs(overStretching) * 0.55f / viewSize) + 1))) * viewSize * s;
}

// Critically damped spring step towards target; velocity carries the motion from one call to the
// next, so the caller must keep it. The polynomial approximates the exponential decay, which keeps
// the step stable for long frames.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.f / smoothTime;
    float x = omega * dt;
    float exp = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    target = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // The step has reached or passed the target, so it lands exactly there with no velocity left,
    // which prevents oscillation around the edge.
    if ((originalTo - current > 0) == (output > originalTo)) {
        output = originalTo;
        velocity = dt > 0 ? (output - originalTo) / dt : 0;
    }
    return output;
}

bool SameBounds(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }

engine::Ref<engine::Component> RefOf(engine::Component* c) {
    return c ? engine::Ref<engine::Component>(c) : engine::Ref<engine::Component>();
}
} // namespace

// The stored reference is cast on each access and may be empty, so callers have to test the result
// for null.
RectTransform* ScrollRect::content() const { return dynamic_cast<RectTransform*>(content_.get()); }
RectTransform* ScrollRect::viewport() const { return dynamic_cast<RectTransform*>(viewport_.get()); }
void ScrollRect::SetContent(RectTransform* r) { content_ = RefOf(r); }
void ScrollRect::SetViewport(RectTransform* r) { viewport_ = RefOf(r); }
RectTransform* ScrollRect::viewRect() const { return viewport() ? viewport() : GetRectTransform(node()); }

// Null for an overlay canvas or no canvas at all, which makes RectTransformUtility treat pixels as
// world coordinates.
engine::Camera* ScrollRect::EventCamera() const {
    Canvas* c = Canvas::Of(node());
    return c && !c->IsOverlay() ? c->rootCanvas()->worldCamera() : nullptr;
}

// Const because the normalised position getters refresh the cache too. Without a view the old
// bounds stay; without content the content bounds become empty.
void ScrollRect::UpdateBounds() const {
    RectTransform* view = viewRect();
    RectTransform* c = content();
    if (!view) return;
    Rect vr = view->rect();
    viewBounds_ = {Vector3{vr.center().x, vr.center().y, 0}, Vector3{vr.width / 2, vr.height / 2, 0}};
    if (!c) {
        contentBounds_ = {};
        return;
    }
    // Going through world space takes the content's scale and rotation into account; the result is
    // the axis-aligned box around the four transformed corners.
    auto corners = c->GetWorldCorners();
    Matrix4x4 toView = view->worldToLocalMatrix();
    Vector3 mn{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    Vector3 mx{-mn.x, -mn.y, -mn.z};
    for (auto& w : corners) {
        Vector3 p = toView.MultiplyPoint3x4(w);
        mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
        mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
    }
    Vector3 size = mx - mn, center = (mn + mx) * 0.5f;
    // Content smaller than the view counts as filling it, placed by the content's pivot.
    Vector2 pivot = c->pivot();
    // Widening moves the centre so that the box grows away from the pivot. Content spanning -100
    // to 0 with pivot.x 0 in a view of -100 to 100 has an excess of 100: the centre goes from -50
    // to 0 and the box becomes -100 to 100, which leaves no gap to correct.
    Vector3 excess = viewBounds_.size() - size;
    if (excess.x > 0) {
        center.x -= excess.x * (pivot.x - 0.5f);
        size.x = viewBounds_.size().x;
    }
    if (excess.y > 0) {
        center.y -= excess.y * (pivot.y - 0.5f);
        size.y = viewBounds_.size().y;
    }
    contentBounds_ = {center, size * 0.5f};
}

// Returns the correction that, added after delta, closes a gap between content and view edge. With
// the view at -100 to 100 and the content at -150 to 150, a delta of 80 puts the low edge at -70,
// so the offset is -30 and 50 of the move remains. Disabled axes and Unrestricted movement give 0.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted) return offset;
    Vector3 mn = contentBounds_.min(), mx = contentBounds_.max();
    for (int axis = 0; axis < 2; ++axis) {
        if (axis == 0 ? !horizontal : !vertical) continue;
        float lo = At(mn, axis) + At(delta, axis), hi = At(mx, axis) + At(delta, axis);
        float maxOffset = At(viewBounds_.max(), axis) - hi;
        float minOffset = At(viewBounds_.min(), axis) - lo;
        // The low edge is tested first, so a gap there wins over one at the high edge. The small
        // tolerance ignores rounding noise that would otherwise keep the spring working.
        if (minOffset < -0.001f) At(offset, axis) = minOffset;
        else if (maxOffset > 0.001f) At(offset, axis) = maxOffset;
    }
    return offset;
}

// An axis that is switched off keeps its current coordinate, whatever the caller computed. The
// bounds are measured again after a move so that later reads in the same step match the new
// position.
void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* c = content();
    if (!c) return;
    Vector2 cur = c->anchoredPosition();
    if (!horizontal) position.x = cur.x;
    if (!vertical) position.y = cur.y;
    if (position != cur) {
        c->SetAnchoredPosition(position);
        UpdateBounds();
    }
}

float ScrollRect::horizontalNormalizedPosition() const {
    UpdateBounds();
    float cs = contentBounds_.size().x, vs = viewBounds_.size().x;
    // Nothing is hidden, so there is no range to divide by; the result is one of the two ends.
    if (cs <= vs || Approximately(cs, vs)) return viewBounds_.min().x > contentBounds_.min().x ? 1.f : 0.f;
    // Share of the hidden width lying left of the view: content from -150 to 150 in a view from
    // -100 to 100 gives 50 / 100 = 0.5.
    return (viewBounds_.min().x - contentBounds_.min().x) / (cs - vs);
}

float ScrollRect::verticalNormalizedPosition() const {
    UpdateBounds();
    float cs = contentBounds_.size().y, vs = viewBounds_.size().y;
    if (cs <= vs || Approximately(cs, vs)) return viewBounds_.min().y > contentBounds_.min().y ? 1.f : 0.f;
    return (viewBounds_.min().y - contentBounds_.min().y) / (cs - vs);
}

// Inverse of the normalised getters: finds where the content's low edge must lie and shifts the
// anchored position by the difference. With 100 hidden and the view starting at -100, value 1 puts
// that edge at -200. The value is not clamped, and the position is written directly, so the
// horizontal and vertical flags do not restrict it.
void ScrollRect::SetNormalizedPosition(float value, int axis) {
    RectTransform* c = content();
    if (!c) return;
    UpdateBounds();
    float hidden = At(contentBounds_.size(), axis) - At(viewBounds_.size(), axis);
    float contentMin = At(viewBounds_.min(), axis) - value * hidden;
    Vector2 ap = c->anchoredPosition();
    float target = At(ap, axis) + contentMin - At(contentBounds_.min(), axis);
    if (std::fabs(At(ap, axis) - target) > 0.01f) {
        At(ap, axis) = target;
        c->SetAnchoredPosition(ap);
        // Leftover inertia would carry the content away from the requested position.
        At(velocity_, axis) = 0;
        UpdateBounds();
    }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    velocity_ = {};
}

// Records the pointer in view space together with the content's position; OnDrag measures from
// this pair, so rounding does not build up over a long drag.
void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (e.button != InputButton::Left || !isActiveAndEnabled() || !content()) return;
    UpdateBounds();
    pointerStartLocalCursor_ = {};
    RectTransformUtility::ScreenPointToLocalPointInRectangle(*viewRect(), e.position, EventCamera(), pointerStartLocalCursor_);
    contentStartPosition_ = content()->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!dragging_ || e.button != InputButton::Left || !isActiveAndEnabled() || !content()) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*viewRect(), e.position, EventCamera(), local)) return;
    UpdateBounds();
    Vector2 position = contentStartPosition_ + (local - pointerStartLocalCursor_);
    // The offset is computed for the full move from the current position, so adding it puts the
    // content exactly at the edge it would have crossed.
    Vector2 offset = CalculateOffset(position - content()->anchoredPosition());
    position += offset;
    // Elastic movement gives part of the pull back: an offset of -100 in a 200 view leaves the
    // content about 43 beyond the edge. Clamped movement stays at the edge.
    if (movementType == MovementType::Elastic) {
        if (offset.x != 0) position.x -= RubberDelta(offset.x, viewBounds_.size().x);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, viewBounds_.size().y);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!isActiveAndEnabled() || !content()) return;
    UpdateBounds();
    Vector2 delta = e.scrollDelta;
    // The wheel's y is flipped because scrolling up has to move the content down.
    delta.y *= -1;
    // With one axis enabled, the stronger wheel component drives it: for vertical scrolling, (3,
    // 1) becomes (3, -1) after the flip and then (0, 3).
    if (vertical && !horizontal) {
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 position = content()->anchoredPosition() + delta * scrollSensitivity;
    // Elastic content may be scrolled past the edge here; UpdateScroll springs it back.
    if (movementType == MovementType::Clamped) position += CalculateOffset(position - content()->anchoredPosition());
    SetContentAnchoredPosition(position);
    UpdateBounds();
}

void ScrollRect::UpdateScroll(float dt) {
    RectTransform* c = content();
    if (!c) return;
    UpdateBounds();
    Vector2 offset = CalculateOffset({});
    // The drag velocity divides by dt, so a zero-length frame skips movement but still checks for
    // changes below.
    if (dt > 0) {
        if (!dragging_ && (offset != Vector2{} || velocity_ != Vector2{})) {
            Vector2 position = c->anchoredPosition();
            for (int axis = 0; axis < 2; ++axis) {
                // Past the edge the spring replaces inertia on this axis, starting from the
                // current velocity so that the change of motion is smooth.
                if (movementType == MovementType::Elastic && At(offset, axis) != 0) {
                    float speed = At(velocity_, axis);
                    At(position, axis) = SmoothDamp(At(c->anchoredPosition(), axis),
                                                    At(c->anchoredPosition(), axis) + At(offset, axis), speed,
                                                    elasticity, dt);
                    if (std::fabs(speed) < 1) speed = 0;
                    At(velocity_, axis) = speed;
                } else if (inertia) {
                    // decelerationRate is the fraction of velocity left after one second,
                    // independent of frame rate: at 0.135, a velocity of 1000 falls to 135. Speeds
                    // below 1 are cut to 0, since the decay alone would not end.
                    At(velocity_, axis) *= std::pow(decelerationRate, dt);
                    if (std::fabs(At(velocity_, axis)) < 1) At(velocity_, axis) = 0;
                    At(position, axis) += At(velocity_, axis) * dt;
                } else {
                    At(velocity_, axis) = 0;
                }
            }
            if (movementType == MovementType::Clamped) {
                // Inertia may have carried the new position past the edge; this brings it back
                // before it is applied.
                Vector2 o = CalculateOffset(position - c->anchoredPosition());
                position += o;
            }
            SetContentAnchoredPosition(position);
        }
        if (dragging_ && inertia) {
            // prevPosition_ still holds the last recorded frame here, so this must run before
            // UpdatePrevData. Blending evens out jerky pointer input, and the result drives the
            // inertia after release.
            Vector2 newVelocity = (c->anchoredPosition() - prevPosition_) / dt;
            velocity_ = Vector2::Lerp(velocity_, newVelocity, dt * 10);
        }
    }
    UpdateBounds();
    if (!hasPrev_ || !SameBounds(viewBounds_, prevViewBounds_) || !SameBounds(contentBounds_, prevContentBounds_) ||
        c->anchoredPosition() != prevPosition_) {
        // The snapshot is taken before the listeners run, so a move made by a listener is noticed
        // on the next step.
        UpdatePrevData();
        onValueChanged.Invoke(normalizedPosition());
    }
}

void ScrollRect::UpdatePrevData() {
    if (RectTransform* c = content()) prevPosition_ = c->anchoredPosition();
    prevViewBounds_ = viewBounds_;
    prevContentBounds_ = contentBounds_;
    hasPrev_ = true;
}

// Takes the current state as the baseline, so enabling alone does not raise onValueChanged.
// Without content there is no baseline, and the first step that finds content raises it.
void ScrollRect::OnEnable() {
    hasPrev_ = false;
    if (RectTransform* c = content()) {
        UpdateBounds();
        UpdatePrevData();
        (void)c;
    }
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = {};
}

void ScrollRect::Update() { UpdateScroll(Runtime::Get().time.unscaledDeltaTime); }

// Missing keys keep the current values, but a content or viewport key that is present and not a
// string clears that reference.
void ScrollRect::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    auto rectAt = [&](const char* key) -> engine::Ref<engine::Component> {
        auto it = f.find(key);
        if (it == f.end() || !it->is_string()) return {};
        return RefOf(GetRectTransform(ctx.FindNode(it->get<std::string>())));
    };
    if (f.contains("content")) content_ = rectAt("content");
    if (f.contains("viewport")) viewport_ = rectAt("viewport");
    horizontal = f.value("horizontal", horizontal);
    vertical = f.value("vertical", vertical);
    movementType = MovementType(f.value("movementType", int(movementType)));
    elasticity = f.value("elasticity", elasticity);
    inertia = f.value("inertia", inertia);
    decelerationRate = f.value("decelerationRate", decelerationRate);
    scrollSensitivity = f.value("scrollSensitivity", scrollSensitivity);
}

void ScrollRect::Serialize(nlohmann::json& f, const Node* root) const {
    fields::WriteRef(f, "content", content(), root);
    fields::WriteRef(f, "viewport", viewport(), root);
    f["horizontal"] = horizontal;
    f["vertical"] = vertical;
    f["movementType"] = int(movementType);
    f["elasticity"] = elasticity;
    f["inertia"] = inertia;
    f["decelerationRate"] = decelerationRate;
    f["scrollSensitivity"] = scrollSensitivity;
}

} // namespace engine::ui
