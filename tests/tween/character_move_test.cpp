#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Transform.h"
#include "engine/physics/Physics.h"
#include "tween/CharaterTweenMove.h"
#include "tween/TweenComponents.h"

using namespace engine;

namespace {

class CharacterMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Reset();
        Physics::ResetSettings();
        Runtime::Get().time.fixedDeltaTime = 0.02f;
    }
    // An upright character 2 high whose feet are at the node's position (on the ground at y = 0).
    CharacterController* MakeCharacter(Vector3 feet) {
        Node* n = Node::Create("hero");
        n->transform().SetPosition(feet);
        auto* cc = n->AddComponent<CharacterController>();
        cc->center = {0, 1, 0};
        return cc;
    }
    void MakeBox(Vector3 center, Vector3 size) {
        Node* n = Node::Create("box");
        n->transform().SetPosition(center);
        n->AddComponent<BoxCollider>()->size = size;
    }
};

} // namespace

TEST_F(CharacterMoveTest, MovesAtConstantSpeedForItsStepsAndStopsAtTheTargetOrAnObstacle) {
    struct Case {
        bool obstacle;
        float expectedX;
    };
    for (Case c : {Case{false, 2.f}, Case{true, 1.f}}) {
        SetUp();
        CharacterController* cc = MakeCharacter({0, 0, 0});
        if (c.obstacle) MakeBox({2.f, 1, 0}, {1, 2, 4});  // its face at x = 1.5; the radius is 0.5
        CharaterTweenMove* m = CharaterTweenMove::Begin(cc, {2, 0, 0}, 1.f);
        // One second of 0.02 s steps: 50 steps at (distance / 1 s) per second.
        EXPECT_EQ(m->FrameNum, 50);
        EXPECT_NEAR(m->FrameMoveSpeed.x, 2.f, 1e-4f);
        Runtime::Get().Frame(0.02f);  // the component starts; its steps begin with the next frame
        int steps = m->FrameNum;
        Runtime::Get().RunFrames(steps - 1, 0.02f);
        EXPECT_EQ(m->FrameNum, 1);
        if (!c.obstacle) EXPECT_NEAR(cc->transform().position().x, 2.f - 0.04f, 1e-3f);
        Runtime::Get().Frame(0.02f);
        EXPECT_EQ(m->FrameNum, 0);
        EXPECT_NEAR(cc->transform().position().x, c.expectedX, 1e-3f) << "obstacle " << c.obstacle;
        EXPECT_NEAR(cc->transform().position().y, 0.f, 1e-5f);  // gravity kept it on the ground
        Runtime::Get().RunFrames(20, 0.02f);                       // idle after its steps
        EXPECT_NEAR(cc->transform().position().x, c.expectedX, 1e-3f);
        EXPECT_EQ(cc->node()->GetComponents<CharaterTweenMove>().size(), 1u);
    }
}

TEST_F(CharacterMoveTest, ANewMoveReplacesTheOneInProgressAndAShortOneTakesOneStep) {
    CharacterController* cc = MakeCharacter({0, 0, 0});
    CharaterTweenMove* m = CharaterTweenMove::Begin(cc, {4, 0, 0}, 1.f);
    Runtime::Get().RunFrames(11, 0.02f);  // start, then 10 steps
    EXPECT_EQ(m->FrameNum, 40);
    float x = cc->transform().position().x;
    EXPECT_NEAR(x, 0.8f, 1e-3f);

    // Back to the start in less than one step: one step straight there.
    EXPECT_EQ(CharaterTweenMove::Begin(cc, {0, 0, 0}, 0.005f), m);
    EXPECT_EQ(m->FrameNum, 1);
    EXPECT_NEAR(m->FrameMoveSpeed.x, -x / 0.02f, 1e-2f);
    Runtime::Get().Frame(0.02f);
    EXPECT_EQ(m->FrameNum, 0);
    EXPECT_NEAR(cc->transform().position().x, 0.f, 1e-3f);

    EXPECT_THROW(CharaterTweenMove::Begin(nullptr, {0, 0, 0}, 1.f), HostError);
    // A controller destroyed mid-move ends the move.
    CharaterTweenMove::Begin(cc, {4, 0, 0}, 1.f);
    DestroyImmediate(cc);
    Runtime::Get().RunFrames(3, 0.02f);
    EXPECT_EQ(m->FrameNum, 0);
}

TEST_F(CharacterMoveTest, TransScaleSetsTheUniformScaleFromTheTemplate) {
    RegisterTweenComponents();
    nlohmann::json doc = {{"name", "big"},
                          {"components", {{{"type", "TransScale"}, {"scaleNum", 2.5}}}},
                          {"children", {{{"name", "plain"}, {"components", {{{"type", "TweenAlpha"}}}}}}}};
    Node* n = Instantiate(doc, nullptr);
    EXPECT_EQ(n->transform().localScale(), Vector3(2.5f, 2.5f, 2.5f));
    Node* child = n->GetChild(0);
    ASSERT_NE(child->GetComponentByTypeName("BaseTween"), nullptr);  // the base name finds any kind
    EXPECT_THROW(child->AddComponentByTypeName("BaseTween"), HostError);
}
