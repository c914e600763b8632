#pragma once
#include <nlohmann/json_fwd.hpp>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/physics/Physics.h"

// Moves a physics character to a target at constant speed over a given time, one physics step
// at a time (simple move: gravity and collisions still act, so an obstacle can stop it short).
class CharaterTweenMove : public engine::Component {
public:
    const char* TypeName() const override { return "CharaterTweenMove"; }

    engine::Ref<engine::CharacterController> mCharacterController;
    engine::Vector3 FrameMoveSpeed{};  // units per second
    int FrameNum = 0;                  // physics steps left

    // Finds the component on the controller's node (adding one) and starts the move there.
    static CharaterTweenMove* Begin(engine::CharacterController* controller, engine::Vector3 targetPos, float time);
    // Starts or restarts a move: truncate(time / step) steps at the speed that covers the
    // distance in them. A time shorter than one step (or not positive) moves in one step.
    void BeginMove(engine::CharacterController* controller, engine::Vector3 targetPos, float time);

protected:
    void FixedUpdate() override;
};

// Sets its node's uniform scale from the authored factor when the node is created.
class TransScale : public engine::Component {
public:
    const char* TypeName() const override { return "TransScale"; }
    float scaleNum = 1;

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;

protected:
    void Awake() override;
};
