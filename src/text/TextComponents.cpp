/*
 * Registers factories for the localised components; UIText has a hand-written entry because its
 * node must be prepared first, the others use the registry's templated form.
 */
#include "text/TextComponents.h"

#include "engine/ComponentRegistry.h"
#include "engine/ui/RectTransform.h"
#include "text/FontHelp.h"
#include "text/UISpriteLanguage.h"
#include "text/UIText.h"

void RegisterTextComponents() {
    // A UI text lives on a UI rectangle, like the engine's own text.
    engine::ComponentRegistry::Register(engine::ComponentRegistry::Entry{
        "UIText",
        [](engine::Node& n) -> engine::Component* {
            // Runs before AddComponent, so the text is never added to a node that lacks the
            // rectangle.
            engine::ui::EnsureRectTransform(&n);
            return n.AddComponent<UIText>();
        },
        [](const engine::Component& c) { return dynamic_cast<const UIText*>(&c) != nullptr; }});
    engine::ComponentRegistry::Register<UISpriteLanguage>("UISpriteLanguage");
    engine::ComponentRegistry::Register<Zentrik::Game::FontHelp>("FontHelp");
    engine::ComponentRegistry::Register<Zentrik::Game::SpriteHelp>("SpriteHelp");
}
