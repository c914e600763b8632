#pragma once
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UIEvent.h"

namespace engine::ui {

class RectTransform;

// A scroll view: the content rectangle moves inside the viewport when dragged (or scrolled),
// keeps moving with inertia after a drag, and springs back (Elastic) or stops (Clamped) at the
// edges. normalizedPosition is (0, 0) at the lower-left end and (1, 1) at the upper-right end;
// every frame in which the content or viewport moved raises onValueChanged with it.
class ScrollRect : public engine::Component,
                   public InitializePotentialDragHandler,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler,
                   public ScrollHandler {
public:
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
    const char* TypeName() const override { return "ScrollRect"; }

    UIEvent<Vector2> onValueChanged;

    RectTransform* content() const;
    void SetContent(RectTransform* r);
    RectTransform* viewport() const;
    void SetViewport(RectTransform* r);
    // The viewport, or the scroll view's own rectangle without one.
    RectTransform* viewRect() const;

    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 1.f;

    Vector2 velocity() const { return velocity_; }
    void SetVelocity(Vector2 v) { velocity_ = v; }
    void StopMovement() { velocity_ = {}; }

    Vector2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
    void SetNormalizedPosition(Vector2 v) {
        SetNormalizedPosition(v.x, 0);
        SetNormalizedPosition(v.y, 1);
    }
    float horizontalNormalizedPosition() const;
    float verticalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;
    bool dragging() const { return dragging_; }

    // One step of the movement (run every frame; tests may call it directly).
    void UpdateScroll(float deltaTime);

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void SetNormalizedPosition(float value, int axis);
    void UpdateBounds() const;
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentAnchoredPosition(Vector2 position);
    engine::Camera* EventCamera() const;
    void UpdatePrevData();

    engine::Ref<engine::Component> content_, viewport_;
    Vector2 velocity_;
    bool dragging_ = false;
    Vector2 pointerStartLocalCursor_, contentStartPosition_;
    mutable Bounds viewBounds_, contentBounds_;
    Bounds prevViewBounds_, prevContentBounds_;
    Vector2 prevPosition_;
    bool hasPrev_ = false;
};

} // namespace engine::ui
