/*
 * Start switches the component's own node off and leaves it to core::CallLater to switch it on
 * again, because a task on this component would depend on the node that is now inactive.
 */
#include "core/Delay.h"

#include <nlohmann/json.hpp>

#include "core/DelayedCall.h"
#include "engine/Node.h"

void Delay::Start() {
    engine::Node* n = node();
    n->SetActive(false);
    engine::Ref<engine::Object> self(static_cast<engine::Object*>(this));
    engine::Ref<engine::Node> target(n);
    core::CallLater(self, [target] {
        if (engine::Node* t = target.get()) t->SetActive(true);
    }, delayTime);
}

void Delay::Deserialize(const nlohmann::json& fields, const engine::TemplateContext&) {
    // A missing or non-numeric field keeps the current value, 1.0 on a new component.
    if (auto it = fields.find("delayTime"); it != fields.end() && it->is_number()) delayTime = it->get<float>();
}

void Delay::Serialize(nlohmann::json& fields, const engine::Node*) const { fields["delayTime"] = delayTime; }
