/*
 * Fills the component registry with the tween kinds and the two character helpers, plus an entry
 * for their abstract base that can be searched for but throws when something tries to add it.
 */
#include "tween/TweenComponents.h"

#include "engine/ComponentRegistry.h"
#include "engine/HostError.h"
#include "tween/CharaterTweenMove.h"
#include "tween/Tweens.h"

void RegisterTweenComponents() {
    using engine::ComponentRegistry;
    // The base type, so that finding a "BaseTween" finds any kind; it cannot be added.
    ComponentRegistry::Register(ComponentRegistry::Entry{
        "BaseTween",
        [](engine::Node&) -> engine::Component* { throw engine::HostError("BaseTween is a base type: add a kind of tween"); },
        [](const engine::Component& c) { return dynamic_cast<const BaseTween*>(&c) != nullptr; }});
    ComponentRegistry::Register<TweenAlpha>("TweenAlpha");
    ComponentRegistry::Register<TweenFloat>("TweenFloat");
    ComponentRegistry::Register<TweenPosition>("TweenPosition");
    ComponentRegistry::Register<TweenRotation>("TweenRotation");
    ComponentRegistry::Register<TweenScale>("TweenScale");
    // This type and the next derive from Component directly, so a search for "BaseTween" does not
    // find them.
    ComponentRegistry::Register<CharaterTweenMove>("CharaterTweenMove");
    ComponentRegistry::Register<TransScale>("TransScale");
}
