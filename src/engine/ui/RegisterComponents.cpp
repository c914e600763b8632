/*
 * Fills the component registry with entries that pair a type name with a function adding the
 * component to a node and a test recognising it. Most entries go through one template that
 * guarantees a RectTransform on the node first; RectTransform and EventSystem are registered
 * separately.
 */
#include "engine/ui/RegisterComponents.h"

#include "engine/ComponentRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Effects.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine::ui {

namespace {
// The test uses dynamic_cast, so it also accepts derived types: a Toggle passes the test
// registered for Selectable.
template <class T>
void RegisterUI(const char* name) {
    ComponentRegistry::Register(ComponentRegistry::Entry{
        name,
        [](Node& n) -> Component* {
            // Must come before AddComponent, so that T joins a node whose transform is already a
            // RectTransform.
            EnsureRectTransform(&n);
            return n.AddComponent<T>();
        },
        [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }});
}
} // namespace

void RegisterComponents() {
    // The transform is itself the component here, so the factory returns the existing or replaced
    // transform and adds nothing else.
    ComponentRegistry::Register(ComponentRegistry::Entry{
        "RectTransform", [](Node& n) -> Component* { return EnsureRectTransform(&n); },
        [](const Component& c) { return dynamic_cast<const RectTransform*>(&c) != nullptr; }});
    RegisterUI<Canvas>("Canvas");
    RegisterUI<CanvasGroup>("CanvasGroup");
    RegisterUI<CanvasScaler>("CanvasScaler");
    RegisterUI<GraphicRaycaster>("GraphicRaycaster");
    // Bypasses RegisterUI, so this entry does not ask for a RectTransform.
    ComponentRegistry::Register<EventSystem>("EventSystem");
    RegisterUI<Image>("Image");
    RegisterUI<RawImage>("RawImage");
    RegisterUI<Text>("Text");
    RegisterUI<RectMask2D>("RectMask2D");
    RegisterUI<Mask>("Mask");
    RegisterUI<Selectable>("Selectable");
    RegisterUI<Button>("Button");
    RegisterUI<Toggle>("Toggle");
    RegisterUI<ToggleGroup>("ToggleGroup");
    RegisterUI<Slider>("Slider");
    RegisterUI<InputField>("InputField");
    RegisterUI<Dropdown>("Dropdown");
    RegisterUI<ScrollRect>("ScrollRect");
    RegisterUI<LayoutElement>("LayoutElement");
    RegisterUI<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    RegisterUI<VerticalLayoutGroup>("VerticalLayoutGroup");
    RegisterUI<GridLayoutGroup>("GridLayoutGroup");
    RegisterUI<ContentSizeFitter>("ContentSizeFitter");
    RegisterUI<Shadow>("Shadow");
    RegisterUI<Outline>("Outline");
}

} // namespace engine::ui
