/*
 * Implements interactive controls on a shared base that reduces pointer, selection and
 * interactability flags to one state and tints a graphic to match. Button adds a click action,
 * Toggle an on/off value that a ToggleGroup can keep exclusive, and Slider a value shown through
 * anchors and set by dragging. Input handlers change a flag or value first and then refresh the
 * visuals; value callbacks come last. Loading writes fields directly, and the OnEnable methods
 * later bring group membership, value limits and visuals into line, so overrides must call the
 * base version.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/TemplateFields.h"

namespace engine::ui {

namespace {
// Built on first use, so it exists before the first control registers. It holds raw pointers:
// OnEnable adds one and OnDisable has to remove it.
std::vector<Selectable*>& AllSelectables() {
    static std::vector<Selectable*> v;
    return v;
}
template <class T>
engine::Ref<T> RefTo(T* p) {
    return p ? engine::Ref<T>(p) : engine::Ref<T>();
}
} // namespace

// ---- Selectable ------------------------------------------------------------------------------

const std::vector<Selectable*>& Selectable::allSelectables() { return AllSelectables(); }

void Selectable::SetInteractable(bool v) {
    if (v == interactable_) return;
    // Stored before the deselection, so any transition run meanwhile already evaluates to
    // Disabled.
    interactable_ = v;
    if (!v)
        if (auto* es = EventSystem::current(); es && es->currentSelectedGameObject() == node())
            es->SetSelectedGameObject(nullptr);
    EvaluateAndTransition();
}

// The control's own flag and the canvas groups around the node must both allow interaction.
bool Selectable::IsInteractable() const { return interactable_ && CanvasGroup::AllowsInteraction(node()); }

void Selectable::SetTargetGraphic(Graphic* g) {
    targetGraphic_ = RefTo(g);
    EvaluateAndTransition();
}

Image* Selectable::image() const { return dynamic_cast<Image*>(targetGraphic_.get()); }

// The order of the tests is the priority: a control that is pressed, selected and hovered shows
// Pressed, and after release Selected rather than Highlighted.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (isPointerDown_) return SelectionState::Pressed;
    if (hasSelection_) return SelectionState::Selected;
    if (isPointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::Select() {
    auto* es = EventSystem::current();
    // Skipped while the event system is in the middle of a selection change, so that changes do
    // not nest.
    if (!es || es->alreadySelecting()) return;
    es->SetSelectedGameObject(node());
}

void Selectable::OnPointerDown(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    if (IsInteractable() && e.eventSystem) e.eventSystem->SetSelectedGameObject(node(), e);
    // Set even when the control is not interactable; Disabled outranks Pressed, so the press does
    // not show until interaction is allowed.
    isPointerDown_ = true;
    EvaluateAndTransition();
}

void Selectable::OnPointerUp(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    isPointerDown_ = false;
    EvaluateAndTransition();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    isPointerInside_ = true;
    EvaluateAndTransition();
}

void Selectable::OnPointerExit(PointerEventData&) {
    isPointerInside_ = false;
    EvaluateAndTransition();
}

void Selectable::OnSelect(BaseEventData&) {
    hasSelection_ = true;
    EvaluateAndTransition();
}

void Selectable::OnDeselect(BaseEventData&) {
    hasSelection_ = false;
    EvaluateAndTransition();
}

void Selectable::Awake() {
    // A graphic that was already assigned, for instance by a template, is kept.
    if (!targetGraphic_) targetGraphic_ = RefTo(node()->GetComponent<Graphic>());
}

void Selectable::OnEnable() {
    AllSelectables().push_back(this);
    // The node may have been selected while this component was disabled, when the flag had been
    // cleared.
    if (auto* es = EventSystem::current(); es && es->currentSelectedGameObject() == node()) hasSelection_ = true;
    isPointerDown_ = false;
    EvaluateAndTransition();
}

void Selectable::OnDisable() {
    std::erase(AllSelectables(), this);
    isPointerInside_ = isPointerDown_ = hasSelection_ = false;
    // Called directly because EvaluateAndTransition does nothing on an inactive control, and the
    // disabled control would keep its last tint.
    DoStateTransition(SelectionState::Normal);
}

void Selectable::EvaluateAndTransition() {
    if (!isActiveAndEnabled()) return;
    DoStateTransition(currentSelectionState());
}

// Does nothing unless the transition is ColorTint and the target graphic still exists.
void Selectable::DoStateTransition(SelectionState state) {
    if (transition != Transition::ColorTint) return;
    Graphic* g = targetGraphic_.get();
    if (!g) return;
    Color c;
    switch (state) {
    case SelectionState::Normal: c = colors.normalColor; break;
    case SelectionState::Highlighted: c = colors.highlightedColor; break;
    case SelectionState::Pressed: c = colors.pressedColor; break;
    case SelectionState::Selected: c = colors.selectedColor; break;
    case SelectionState::Disabled: c = colors.disabledColor; break;
    }
    g->CrossFadeColor(c * colors.colorMultiplier);
}

// Loads the fields without a transition; missing colours keep their current values.
void Selectable::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    interactable_ = f.value("interactable", interactable_);
    transition = Transition(f.value("transition", int(transition)));
    if (f.contains("targetGraphic")) targetGraphic_ = RefTo(fields::ComponentAt<Graphic>(f, "targetGraphic", ctx));
    if (auto it = f.find("colors"); it != f.end() && it->is_object()) {
        fields::ReadColor(*it, "normalColor", colors.normalColor);
        fields::ReadColor(*it, "highlightedColor", colors.highlightedColor);
        fields::ReadColor(*it, "pressedColor", colors.pressedColor);
        fields::ReadColor(*it, "selectedColor", colors.selectedColor);
        fields::ReadColor(*it, "disabledColor", colors.disabledColor);
        colors.colorMultiplier = it->value("colorMultiplier", colors.colorMultiplier);
    }
}

void Selectable::Serialize(nlohmann::json& f, const Node* root) const {
    f["interactable"] = interactable_;
    f["transition"] = int(transition);
    fields::WriteRef(f, "targetGraphic", targetGraphic_.get(), root);
    f["colors"] = {{"normalColor", fields::ColorJson(colors.normalColor)},
                   {"highlightedColor", fields::ColorJson(colors.highlightedColor)},
                   {"pressedColor", fields::ColorJson(colors.pressedColor)},
                   {"selectedColor", fields::ColorJson(colors.selectedColor)},
                   {"disabledColor", fields::ColorJson(colors.disabledColor)},
                   {"colorMultiplier", colors.colorMultiplier}};
}

// ---- Button ----------------------------------------------------------------------------------

void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    Press();
}

void Button::Press() {
    // Checked here rather than in the click handler, so a press made from code obeys the same
    // conditions.
    if (!IsActive() || !IsInteractable()) return;
    onClick.Invoke();
}

// ---- ToggleGroup -----------------------------------------------------------------------------

void ToggleGroup::RegisterToggle(Toggle* t) {
    // A toggle can arrive through both SetGroup and OnEnable, so duplicates are ignored.
    for (auto& r : toggles_)
        if (r.get() == t) return;
    toggles_.emplace_back(t);
}

void ToggleGroup::UnregisterToggle(Toggle* t) {
    // Also drops references whose toggle is gone.
    std::erase_if(toggles_, [t](const engine::Ref<Toggle>& r) { return r.get() == t || !r; });
}

// Switches off the other members. The toggle passed in must already be on, because Set turns a
// member back on when it finds no toggle on and allowSwitchOff is false.
void ToggleGroup::NotifyToggleOn(Toggle* t, bool sendCallback) {
    // Iterates over a copy, since a callback may add or remove toggles and invalidate the
    // iterators.
    auto list = toggles_;
    for (auto& r : list) {
        Toggle* other = r.get();
        if (!other || other == t) continue;
        if (sendCallback) other->SetIsOn(false);
        else other->SetIsOnWithoutNotify(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    for (auto& r : toggles_)
        if (r && r->isOn()) return true;
    return false;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (auto& r : toggles_)
        if (r && r->isOn()) out.push_back(r.get());
    return out;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    bool old = allowSwitchOff;
    // Without this, the last toggle to go off would be switched straight back on by Set. The
    // group's own setting is restored at the end.
    allowSwitchOff = true;
    auto list = toggles_;
    for (auto& r : list) {
        if (!r) continue;
        if (sendCallback) r->SetIsOn(false);
        else r->SetIsOnWithoutNotify(false);
    }
    allowSwitchOff = old;
}

void ToggleGroup::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    allowSwitchOff = f.value("allowSwitchOff", allowSwitchOff);
}

void ToggleGroup::Serialize(nlohmann::json& f, const Node*) const { f["allowSwitchOff"] = allowSwitchOff; }

// ---- Toggle ----------------------------------------------------------------------------------

void Toggle::SetGraphic(Graphic* g) {
    graphic_ = RefTo(g);
    PlayEffect();
}

void Toggle::SetGroup(ToggleGroup* g) {
    // Leaves the old group first, so that it no longer counts or switches this toggle.
    if (auto* old = group_.get()) old->UnregisterToggle(this);
    group_ = RefTo(g);
    // An inactive toggle joins later, in OnEnable. A toggle that is on wins over the members
    // already there.
    if (g && isActiveAndEnabled()) {
        g->RegisterToggle(this);
        if (isOn_) g->NotifyToggleOn(this);
    }
}

// Group rules apply while both the group and the toggle are active; otherwise the value is stored
// as given.
void Toggle::Set(bool value, bool sendCallback) {
    if (value == isOn_) return;
    isOn_ = value;
    ToggleGroup* g = group_.get();
    if (g && g->isActiveAndEnabled() && isActiveAndEnabled()) {
        // Switching off the last active toggle is refused unless allowSwitchOff is set. If A is
        // the one toggle on and gets false, AnyTogglesOn finds none, so A returns to true and
        // listeners receive true.
        if (isOn_ || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
            isOn_ = true;
            g->NotifyToggleOn(this, sendCallback);
        }
    }
    PlayEffect();
    if (sendCallback) onValueChanged.Invoke(isOn_);
}

void Toggle::PlayEffect() {
    if (Graphic* g = graphic_.get()) {
        // Keeps the graphic's current tint and changes just its alpha, so the check mark appears
        // or vanishes.
        Color c = g->canvasRendererColor();
        c.a = isOn_ ? 1.f : 0.f;
        g->CrossFadeColor(c);
    }
}

void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left || !IsActive() || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (auto* g = group_.get()) {
        g->RegisterToggle(this);
        // Restores exclusivity silently: enabling a toggle that is on switches the others off
        // without callbacks.
        if (isOn_) g->NotifyToggleOn(this, false);
    }
    PlayEffect();
}

void Toggle::OnDisable() {
    Selectable::OnDisable();
    if (auto* g = group_.get()) g->UnregisterToggle(this);
}

void Toggle::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    Selectable::Deserialize(f, ctx);
    // Written past Set, so loading raises no event and does not touch the group; OnEnable
    // registers the toggle and settles conflicts.
    isOn_ = f.value("isOn", isOn_);
    if (f.contains("graphic")) graphic_ = RefTo(fields::ComponentAt<Graphic>(f, "graphic", ctx));
    if (f.contains("group")) group_ = RefTo(fields::ComponentAt<ToggleGroup>(f, "group", ctx));
}

void Toggle::Serialize(nlohmann::json& f, const Node* root) const {
    Selectable::Serialize(f, root);
    f["isOn"] = isOn_;
    fields::WriteRef(f, "graphic", graphic_.get(), root);
    fields::WriteRef(f, "group", group_.get(), root);
}

// ---- Slider ----------------------------------------------------------------------------------

RectTransform* Slider::fillRect() const { return dynamic_cast<RectTransform*>(fillRect_.get()); }
RectTransform* Slider::handleRect() const { return dynamic_cast<RectTransform*>(handleRect_.get()); }

void Slider::SetFillRect(RectTransform* r) {
    fillRect_ = r ? engine::Ref<engine::Component>(r) : engine::Ref<engine::Component>();
    UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* r) {
    handleRect_ = r ? engine::Ref<engine::Component>(r) : engine::Ref<engine::Component>();
    UpdateVisuals();
}

void Slider::SetMinValue(float v) {
    if (v == minValue_) return;
    minValue_ = v;
    Set(value_, true);
    // Set returns early when the value still fits, yet its relative place has changed: with value
    // 5, moving the minimum of a 0 to 10 range to 4 shifts the normalised value from 0.5 to about
    // 0.17.
    UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
    if (v == maxValue_) return;
    maxValue_ = v;
    Set(value_, true);
    UpdateVisuals();
}

void Slider::SetWholeNumbers(bool v) {
    if (v == wholeNumbers_) return;
    wholeNumbers_ = v;
    Set(value_, true);
    UpdateVisuals();
}

void Slider::SetDirection(Direction d) {
    if (d == direction_) return;
    direction_ = d;
    UpdateVisuals();
}

float Slider::ClampValue(float v) const {
    // The limits may be given in descending order, but std::clamp requires the lower one first.
    float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    float c = std::clamp(v, lo, hi);
    if (wholeNumbers_) c = std::round(c);
    return c;
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero, so it reads as 0.
    if (Approximately(minValue_, maxValue_)) return 0;
    return InverseLerp(minValue_, maxValue_, value_);
}

// Works for descending limits too: from 20 to 10, an input of 0.25 gives 17.5.
void Slider::SetNormalizedValue(float v) { SetValue(minValue_ + (maxValue_ - minValue_) * Clamp01(v)); }

void Slider::Set(float v, bool sendCallback) {
    float n = ClampValue(v);
    // Compared after clamping, so pushing against a limit raises no repeated callbacks.
    if (n == value_) return;
    value_ = n;
    UpdateVisuals();
    if (sendCallback) onValueChanged.Invoke(n);
}

// Shows the value through anchors, so the parts follow when their parent is resized. At 0.3 the
// fill spans 0 to 0.3 of its parent, or 0.7 to 1 when reversed.
void Slider::UpdateVisuals() {
    float n = normalizedValue();
    int a = axis();
    if (RectTransform* fill = fillRect()) {
        Vector2 amin{0, 0}, amax{1, 1};
        auto* img = fill->node()->GetComponent<Image>();
        // A filled image covers the whole parent and shows the value through its fill amount
        // instead.
        if (img && img->type() == Image::Type::Filled) {
            img->SetFillAmount(n);
        } else if (reverse()) {
            (a == 0 ? amin.x : amin.y) = 1 - n;
        } else {
            (a == 0 ? amax.x : amax.y) = n;
        }
        fill->SetAnchors(amin, amax);
    }
    if (RectTransform* handle = handleRect()) {
        Vector2 amin{0, 0}, amax{1, 1};
        // Both anchors meet at one point along the axis, so the handle's length there comes from
        // its sizeDelta.
        float p = reverse() ? 1 - n : n;
        (a == 0 ? amin.x : amin.y) = p;
        (a == 0 ? amax.x : amax.y) = p;
        handle->SetAnchors(amin, amax);
    }
}

void Slider::UpdateDrag(const PointerEventData& e) {
    // The pointer is measured against the parent of the handle, or of the fill, because their
    // anchors are fractions of that rectangle. The slider's own rectangle is the fallback.
    RectTransform* ref = handleRect() ? handleRect() : fillRect();
    Node* container = ref && ref->node() ? ref->node()->GetParent() : nullptr;
    RectTransform* clickRect = GetRectTransform(container);
    if (!clickRect) clickRect = GetRectTransform(node());
    if (!clickRect) return;
    Rect r = clickRect->rect();
    float size = axis() == 0 ? r.width : r.height;
    if (size <= 0) return;
    Canvas* c = Canvas::Of(node());
    engine::Camera* cam = c && !c->IsOverlay() ? c->rootCanvas()->worldCamera() : nullptr;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*clickRect, e.position, cam, local)) return;
    // Local coordinates start at the pivot, so the rectangle's near edge is subtracted. For a 200
    // wide track with a centred pivot, local x 50 gives (50 + 100) / 200 = 0.75, or 0.25 when
    // reversed.
    float along = axis() == 0 ? local.x - r.x : local.y - r.y;
    float v = Clamp01(along / size);
    SetNormalizedValue(reverse() ? 1 - v : v);
}

void Slider::OnPointerDown(PointerEventData& e) {
    if (e.button != InputButton::Left || !IsActive() || !IsInteractable()) return;
    Selectable::OnPointerDown(e);
    // The value jumps to the pressed point at once, without waiting for a drag.
    UpdateDrag(e);
}

void Slider::OnDrag(PointerEventData& e) {
    if (e.button != InputButton::Left || !IsActive() || !IsInteractable()) return;
    UpdateDrag(e);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // Limits may have changed while loading, so the value is clamped again, without a callback.
    value_ = ClampValue(value_);
    UpdateVisuals();
}

void Slider::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    Selectable::Deserialize(f, ctx);
    minValue_ = f.value("minValue", minValue_);
    maxValue_ = f.value("maxValue", maxValue_);
    wholeNumbers_ = f.value("wholeNumbers", wholeNumbers_);
    direction_ = Direction(f.value("direction", int(direction_)));
    // Read after the limits and wholeNumbers, because ClampValue depends on them; in another order
    // a valid value could be clamped to the old range.
    value_ = ClampValue(f.value("value", value_));
    auto rectAt = [&](const char* key) -> engine::Ref<engine::Component> {
        auto it = f.find(key);
        if (it == f.end() || !it->is_string()) return {};
        Node* n = ctx.FindNode(it->get<std::string>());
        auto* rt = GetRectTransform(n);
        return rt ? engine::Ref<engine::Component>(rt) : engine::Ref<engine::Component>();
    };
    if (f.contains("fillRect")) fillRect_ = rectAt("fillRect");
    if (f.contains("handleRect")) handleRect_ = rectAt("handleRect");
}

void Slider::Serialize(nlohmann::json& f, const Node* root) const {
    Selectable::Serialize(f, root);
    f["minValue"] = minValue_;
    f["maxValue"] = maxValue_;
    f["wholeNumbers"] = wholeNumbers_;
    f["direction"] = int(direction_);
    f["value"] = value_;
    fields::WriteRef(f, "fillRect", fillRect(), root);
    fields::WriteRef(f, "handleRect", handleRect(), root);
}

} // namespace engine::ui
