/*
 * Checks that 2D colliders answer point queries in world space and that Physics2D picks among them
 * by state, layer and depth. The first test asks two colliders directly, on nodes that are moved,
 * turned or scaled. The second builds three overlapping boxes from JSON and takes them out of the
 * answers step by step, by deactivating a node, disabling a collider, masking a layer and
 * destroying a node, so its checks depend on their order.
 */
#include <gtest/gtest.h>

#include "engine/Asset.h"  // Instantiate(json) needs NodeTemplate complete for overload resolution
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Transform.h"
#include "engine/physics/Physics.h"

using namespace engine;

TEST(Colliders2D, OverlapPointFollowsOffsetRotationAndScale) {
    Runtime::Reset();
    Node* a = Node::Create("box");
    a->transform().SetPosition({10, 0, 0});
    a->transform().SetEulerAngles({0, 0, 45});
    a->transform().SetLocalScale({2, 1, 1});
    auto* box = a->AddComponent<BoxCollider2D>();
    box->size = {1, 1};  // 2 x 1 in the world, turned by 45 degrees
    Node* b = Node::Create("circle");
    b->transform().SetPosition({0, 0, 0});
    b->transform().SetLocalScale({1, 3, 1});
    auto* circle = b->AddComponent<CircleCollider2D>();
    circle->radius = 0.5f;
    circle->offset = {1, 0};  // centre at (1, 0); radius 1.5 from the larger scale

    struct Case {
        Vector2 p;
        bool inBox, inCircle;
    };
    // About cos 45, so a distance t along the long axis has components t * d. The half length is
    // 1, which puts 0.9 inside and 1.1 outside; across, the half width is 0.5 and 0.9 is already
    // out.
    const float d = 0.7071f;  // along the box's long axis
    const Case cases[] = {
        {{10, 0}, true, false},
        {{10 + 0.9f * d, 0.9f * d}, true, false},   // near the end of the long axis
        {{10 + 1.1f * d, 1.1f * d}, false, false},  // just past it
        {{10 + 0.9f * d, -0.9f * d}, false, false}, // across the short axis
        {{1, 0}, false, true},
        {{2.4f, 0}, false, true},
        {{2.6f, 0}, false, false},
        {{1, -1.4f}, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(box->OverlapPoint(c.p), c.inBox) << c.p.x << "," << c.p.y;
        EXPECT_EQ(circle->OverlapPoint(c.p), c.inCircle) << c.p.x << "," << c.p.y;
    }
}

TEST(Colliders2D, WorldQueriesSkipDisabledInactiveAndMaskedCollidersAndSortByDepth) {
    Runtime::Reset();
    // Instantiate finds BoxCollider2D by its type name, so the components are registered before a
    // node is made from JSON.
    physics::RegisterComponents();
    auto make = [](const char* name, float z) {
        auto doc = nlohmann::json::parse(R"({"components": [{"type": "BoxCollider2D", "size": [2, 2]}]})");
        doc["name"] = name;
        Node* n = Instantiate(doc);
        n->transform().SetPosition({0, 0, z});
        return n;
    };
    Node* back = make("back", 5);
    Node* front = make("front", -1);
    Node* mid = make("mid", 2);
    EXPECT_EQ(mid->GetComponentByTypeName("Collider2D"), mid->GetComponent<BoxCollider2D>());
    // Lower z is nearer: front at -1, then mid at 2, then back at 5.
    EXPECT_EQ(Physics2D::OverlapPoint({0.5f, 0.5f})->node(), front);
    auto all = Physics2D::OverlapPointAll({0.5f, 0.5f});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1]->node(), mid);
    EXPECT_EQ(all[2]->node(), back);
    EXPECT_EQ(Physics2D::OverlapPoint({3, 0}), nullptr);

    front->SetActive(false);
    mid->GetComponent<Collider2D>()->SetEnabled(false);
    EXPECT_EQ(Physics2D::OverlapPoint({0.5f, 0.5f})->node(), back);
    back->layer = 8;
    // The mask is a set of layer bits: ~(1 << 8) leaves out layer 8, and 1 << 8 admits it alone.
    EXPECT_EQ(Physics2D::OverlapPoint({0.5f, 0.5f}, ~(1 << 8)), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({0.5f, 0.5f}, 1 << 8)->node(), back);
    DestroyImmediate(back);
    EXPECT_EQ(Physics2D::OverlapPoint({0.5f, 0.5f}), nullptr);
    EXPECT_TRUE(Physics2D::colliders().empty());  // disabled, inactive and destroyed ones are not listed
}
