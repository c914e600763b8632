#pragma once
#include "engine/Component.h"

// Hides its node for `delayTime` seconds of game time, starting just before its first frame.
class Delay : public engine::Component {
public:
    const char* TypeName() const override { return "Delay"; }

    float delayTime = 1.0f;

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;

protected:
    void Start() override;
};
