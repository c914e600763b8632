/*
 * Moves a character by turning a distance and a duration into a whole number of physics steps and
 * one constant speed, which FixedUpdate then applies until the steps run out. A small second
 * component sets a node's uniform scale once on Awake.
 */
#include "tween/CharaterTweenMove.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"

CharaterTweenMove* CharaterTweenMove::Begin(engine::CharacterController* controller, engine::Vector3 targetPos,
                                            float time) {
    if (!controller || !controller->node()) throw engine::HostError("CharaterTweenMove.Begin needs a character controller");
    engine::Node* go = controller->node();
    auto* move = go->GetComponent<CharaterTweenMove>();
    if (!move) move = go->AddComponent<CharaterTweenMove>();
    // Beginning again on the same controller replaces the move under way, since the component is
    // reused.
    move->BeginMove(controller, targetPos, time);
    return move;
}

void CharaterTweenMove::BeginMove(engine::CharacterController* controller, engine::Vector3 targetPos, float time) {
    mCharacterController = engine::Ref<engine::CharacterController>(controller);
    float step = engine::Runtime::Get().time.fixedDeltaTime;
    // Written as a negation so that NaN is caught too; it also keeps the division below from
    // dividing by zero.
    if (!(step > 0)) {  // no physics steps: nothing to move in
        FrameNum = 0;
        FrameMoveSpeed = {};
        return;
    }
    // An infinite or NaN time counts as zero and so ends up as a single step.
    double steps = std::isfinite(time) ? std::trunc(double(time) / step) : 0;
    // Shorter than one step: one step straight to the target.
    FrameNum = steps < 1 ? 1 : steps > 1e9 ? 1000000000 : int(steps);
    // Measured from this component's own node, which Begin makes sure is the controller's node.
    engine::Vector3 distance = targetPos - transform().position();
    // Divides by the time the whole steps really take, not by the requested time. With a step of
    // 0.25, a time of 1.1 and a distance of 8, there are 4 steps at 8 units per second, 2 units
    // each.
    FrameMoveSpeed = distance * (1.f / step) * (1.f / float(FrameNum));
}

void CharaterTweenMove::FixedUpdate() {
    if (FrameNum <= 0) return;
    // If the controller is gone, the rest of the move is dropped.
    auto* controller = mCharacterController.get();
    if (!controller) {
        FrameNum = 0;
        return;
    }
    --FrameNum;
    controller->SimpleMove(FrameMoveSpeed);
}

void TransScale::Awake() { transform().SetLocalScale(engine::Vector3(scaleNum, scaleNum, scaleNum)); }

void TransScale::Deserialize(const nlohmann::json& fields, const engine::TemplateContext&) {
    // A missing or non-numeric field keeps the current factor, 1 by default.
    if (auto it = fields.find("scaleNum"); it != fields.end() && it->is_number()) scaleNum = it->get<float>();
}

void TransScale::Serialize(nlohmann::json& fields, const engine::Node*) const { fields["scaleNum"] = scaleNum; }
