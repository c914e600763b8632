/*
 * Checks how a CharacterController falls, walks, climbs and stops against boxes, the ground plane
 * and other characters, and what a raycast finds in such a world. Tests either call Move for one
 * exact displacement or give a velocity to a Mover, which calls SimpleMove once per fixed step
 * while frames run. Frames and fixed steps both last 0.02 s, so a frame stands for one step.
 * Runtime and physics settings are global, so SetUp resets both.
 */
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {
// Moves its controller with a constant velocity on every fixed step for a number of steps.
struct Mover : Component {
    Vector3 velocity;
    // Counts down to 0, where FixedUpdate does nothing, so a test can start the component first
    // and set it moving later.
    int steps = 0;
    bool grounded = false;
    void FixedUpdate() override {
        if (steps <= 0) return;
        --steps;
        // The node must already carry a CharacterController, since the result of the lookup is
        // used as it comes.
        grounded = node()->GetComponent<CharacterController>()->SimpleMove(velocity);
    }
};

class CharacterTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Reset();
        // Restores the ground plane that WithoutAGroundPlaneItKeepsFalling removes; the settings
        // are static and outlast a test.
        Physics::ResetSettings();
        Runtime::Get().time.fixedDeltaTime = 0.02f;
    }
    // An upright character 2 high and 1 wide whose feet are at the node's position.
    CharacterController* MakeCharacter(Vector3 feet) {
        Node* n = Node::Create("hero");
        n->transform().SetPosition(feet);
        auto* cc = n->AddComponent<CharacterController>();
        cc->center = {0, 1, 0};
        return cc;
    }
    BoxCollider* MakeBox(Vector3 center, Vector3 size) {
        Node* n = Node::Create("box");
        n->transform().SetPosition(center);
        auto* b = n->AddComponent<BoxCollider>();
        b->size = size;
        return b;
    }
};
} // namespace

TEST_F(CharacterTest, SimpleMoveFallsUnderGravityAndLandsOnTheGround) {
    CharacterController* cc = MakeCharacter({0, 3, 0});
    auto* m = cc->node()->AddComponent<Mover>();
    m->steps = 1000;
    Runtime::Get().Frame(0.02f);  // start the component (no fixed step ran before Start)
    Runtime::Get().RunFrames(10, 0.02f);
    float y = cc->transform().position().y;
    EXPECT_LT(y, 3.f);
    EXPECT_FALSE(cc->isGrounded());
    // Free fall: after n steps the drop is g * dt^2 * n(n+1)/2.
    float dt = 0.02f;
    // Each step adds to the speed before moving, hence n(n+1)/2: ten steps drop 9.81 * 0.0004 *
    // 55, about 0.216.
    EXPECT_NEAR(3.f - y, 9.81f * dt * dt * 10 * 11 / 2, 1e-3f);
    // Falling the whole 3 units takes 39 steps, so 100 more are ample to land.
    Runtime::Get().RunFrames(100, 0.02f);
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_TRUE(m->grounded);
    EXPECT_NEAR(cc->transform().position().y, 0.f, 1e-5f);
    EXPECT_EQ(cc->collisionFlags() & CollisionBelow, CollisionBelow);
}

TEST_F(CharacterTest, WalkingReachesTheTargetOrStopsAtAnObstacle) {
    // A move of 1 second at 0.02 s per step: 50 steps at (distance / 1 s) per second.
    struct Case {
        bool obstacle;
        float expectedX;
    };
    for (Case c : {Case{false, 4.f}, Case{true, 2.5f}}) {
        // SetUp runs again so that the character from the first case is gone and cannot block the
        // second.
        SetUp();
        CharacterController* cc = MakeCharacter({0, 0, 0});
        if (c.obstacle) MakeBox({3.5f, 1, 0}, {1, 2, 4});  // its face at x = 3; our radius is 0.5
        auto* m = cc->node()->AddComponent<Mover>();
        // This frame starts the Mover while steps is still 0, so the 50 frames below give exactly
        // 50 moves of 4 * 0.02 = 0.08, or 4 in total.
        Runtime::Get().Frame(0.02f);
        m->velocity = {4, 0, 0};
        m->steps = 50;
        Runtime::Get().RunFrames(50, 0.02f);
        EXPECT_EQ(m->steps, 0);
        EXPECT_NEAR(cc->transform().position().x, c.expectedX, 1e-3f) << "obstacle " << c.obstacle;
        EXPECT_NEAR(cc->transform().position().y, 0.f, 1e-5f);
        EXPECT_TRUE(cc->isGrounded());
        if (c.obstacle) {
            EXPECT_NE(cc->collisionFlags() & CollisionSides, 0);
            // velocity() reports the motion achieved, not the 4 asked for.
            EXPECT_NEAR(cc->velocity().x, 0.f, 1e-4f);
        } else {
            EXPECT_NEAR(cc->velocity().x, 4.f, 1e-3f);
        }
    }
}

TEST_F(CharacterTest, MoveLandsOnBoxesHitsCeilingsAndIgnoresTriggersAndDisabledBoxes) {
    CharacterController* cc = MakeCharacter({0, 5, 0});
    MakeBox({0, 1, 0}, {4, 2, 4});  // a platform with its top at y = 2
    int flags = cc->Move({0, -10, 0});
    EXPECT_EQ(flags, CollisionBelow);
    EXPECT_NEAR(cc->transform().position().y, 2.f, 1e-5f);
    EXPECT_TRUE(cc->isGrounded());

    MakeBox({0, 6, 0}, {4, 1, 4});  // a ceiling with its bottom at 5.5: head (at 4) stops there
    flags = cc->Move({0, 10, 0});
    EXPECT_EQ(flags, CollisionAbove);
    EXPECT_NEAR(cc->transform().position().y, 3.5f, 1e-5f);
    EXPECT_FALSE(cc->isGrounded());

    // The character now spans y 3.5 to 5.5, within the wall's 2 to 6, so just the trigger flag
    // lets it through.
    BoxCollider* wall = MakeBox({3, 4, 0}, {1, 4, 4});
    wall->isTrigger = true;
    cc->Move({5, 0, 0});
    EXPECT_NEAR(cc->transform().position().x, 5.f, 1e-5f);
    // Going back to x = -5 happens while the wall is still a trigger; after that it is solid but
    // disabled, and the next move tests that case alone.
    cc->Move({-10, 0, 0});
    wall->isTrigger = false;
    wall->SetEnabled(false);
    cc->Move({10, 0, 0});
    EXPECT_NEAR(cc->transform().position().x, 5.f, 1e-5f);
    wall->SetEnabled(true);
    cc->Move({-10, 0, 0});  // from x = 5 the wall (x 2.5 .. 3.5) stops us at 3.5 + 0.5
    EXPECT_NEAR(cc->transform().position().x, 4.f, 1e-5f);
    EXPECT_EQ(cc->collisionFlags(), CollisionSides);
}

TEST_F(CharacterTest, StepsUpOntoLowBoxesOnly) {
    struct Case {
        float height;
        bool climbs;
    };
    for (Case c : {Case{0.2f, true}, Case{0.5f, false}}) {
        SetUp();
        CharacterController* cc = MakeCharacter({0, 0, 0});
        MakeBox({4, c.height / 2, 0}, {2, c.height, 4});  // from x = 3 to 5
        // The box face is at x = 3, so without climbing the radius of 0.5 stops the character at
        // 2.5. A box 0.2 high is stepped onto within the same Move, one 0.5 high is not.
        cc->Move({3, 0, 0});
        if (c.climbs) {
            EXPECT_NEAR(cc->transform().position().x, 3.f, 1e-5f);
            EXPECT_NEAR(cc->transform().position().y, c.height, 1e-5f);
            // Walking on and off the far side, gravity brings it back to the ground.
            auto* m = cc->node()->AddComponent<Mover>();
            Runtime::Get().Frame(0.02f);
            m->velocity = {5, 0, 0};
            // 50 steps of 5 * 0.02 = 0.1 lead from x = 3 to 8, beyond the box's end at 5, with
            // time left to fall 0.2.
            m->steps = 50;
            Runtime::Get().RunFrames(50, 0.02f);
            EXPECT_NEAR(cc->transform().position().x, 8.f, 1e-3f);
            EXPECT_NEAR(cc->transform().position().y, 0.f, 1e-5f);
        } else {
            EXPECT_NEAR(cc->transform().position().x, 2.5f, 1e-5f);
            EXPECT_NEAR(cc->transform().position().y, 0.f, 1e-5f);
        }
    }
}

TEST_F(CharacterTest, CharactersBlockEachOther) {
    CharacterController* a = MakeCharacter({0, 0, 0});
    CharacterController* b = MakeCharacter({3, 0, 0});
    a->Move({5, 0, 0});
    EXPECT_NEAR(a->transform().position().x, 2.f, 1e-5f);  // radius 0.5 each
    EXPECT_EQ(a->collisionFlags(), CollisionSides);
    // Two units of z exceed the summed radii of 1, so the path is free: 2 + 5 = 7.
    b->Move({0, 0, 2});  // sideways past it
    a->Move({5, 0, 0});
    EXPECT_NEAR(a->transform().position().x, 7.f, 1e-5f);
}

TEST_F(CharacterTest, WithoutAGroundPlaneItKeepsFalling) {
    // An empty groundHeight means that there is no ground plane at all.
    Physics::groundHeight.reset();
    CharacterController* cc = MakeCharacter({0, 0, 0});
    cc->Move({0, -3, 0});
    EXPECT_NEAR(cc->transform().position().y, -3.f, 1e-5f);
    EXPECT_FALSE(cc->isGrounded());
}

TEST_F(CharacterTest, RaycastFindsTheNearestBoxOrTheGround) {
    BoxCollider* near = MakeBox({0, 0.5f, 5}, {1, 1, 1});
    MakeBox({0, 0.5f, 9}, {1, 1, 1});
    auto hit = Physics::Raycast(Ray{{0, 0.5f, 0}, {0, 0, 1}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, near);
    EXPECT_NEAR(hit->distance, 4.5f, 1e-5f);
    EXPECT_EQ(hit->normal, (Vector3{0, 0, -1}));
    // A hit on the ground plane carries a null collider, so callers must check it before use.
    auto ground = Physics::Raycast(Ray{{0, 10, 0}, {0, -1, 0}});
    ASSERT_TRUE(ground);
    EXPECT_EQ(ground->collider, nullptr);
    EXPECT_NEAR(ground->point.y, 0.f, 1e-5f);
    EXPECT_FALSE(Physics::Raycast(Ray{{0, 10, 0}, {0, 1, 0}}));
}
