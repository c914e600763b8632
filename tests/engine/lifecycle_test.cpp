/*
 * Pins down when the engine calls each component step, and how nodes, handles, transforms and
 * scenes behave around it. Recorder components append tagged step names to one global list, and a
 * test takes that list after each action to see exactly what the action caused. Attaching,
 * enabling and activating act at once, while destruction waits for the end of the next frame. The
 * last test covers rotation and matrix arithmetic and needs no runtime.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"

using namespace engine;

namespace {
// Global so that recorders on any node write to one list, which keeps the order of steps across
// components.
std::vector<std::string> gSteps;

struct Recorder : Component {
    std::string tag;
    explicit Recorder(std::string t = "c") : tag(std::move(t)) {}
    void Awake() override { gSteps.push_back(tag + ".Awake"); }
    void OnEnable() override { gSteps.push_back(tag + ".OnEnable"); }
    void Start() override { gSteps.push_back(tag + ".Start"); }
    void Update() override { gSteps.push_back(tag + ".Update"); }
    void FixedUpdate() override { gSteps.push_back(tag + ".Fixed"); }
    void OnDisable() override { gSteps.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { gSteps.push_back(tag + ".OnDestroy"); }
};

struct Thrower : Component {
    // Raised before the throw, so it shows whether the component is still called after an earlier
    // error.
    int updates = 0;
    void Update() override {
        ++updates;
        throw std::runtime_error("boom");
    }
};

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset comes before the clear, so steps that recorders left from an earlier test may
        // write during it are dropped too.
        Runtime::Reset();
        gSteps.clear();
        Runtime::Get().time.fixedDeltaTime = 1.f;  // no fixed steps at 0.1 s frames unless wanted
    }
    // Hands over the steps so far and leaves the list empty, so each check sees only what happened
    // since the previous Take.
    std::vector<std::string> Take() { return std::exchange(gSteps, {}); }
};
using Steps = std::vector<std::string>;
} // namespace

TEST_F(Lifecycle, OrderOfStepsOnAttachFrameDisableDestroy) {
    Node* n = Node::Create("n");
    auto* c = n->AddComponent<Recorder>();
    EXPECT_EQ(Take(), (Steps{"c.Awake", "c.OnEnable"}));  // inside the attach
    Runtime::Get().Frame(0.1f);
    EXPECT_EQ(Take(), (Steps{"c.Start", "c.Update"}));
    Runtime::Get().Frame(0.1f);
    EXPECT_EQ(Take(), (Steps{"c.Update"}));
    c->SetEnabled(false);
    EXPECT_EQ(Take(), (Steps{"c.OnDisable"}));
    Runtime::Get().Frame(0.1f);
    EXPECT_TRUE(Take().empty());
    c->SetEnabled(true);
    Destroy(n);
    EXPECT_EQ(Take(), (Steps{"c.OnEnable"}));  // destruction waits for the end of the frame
    Runtime::Get().Frame(0.1f);
    // The component still gets its Update in the frame that destroys it, and OnDisable comes
    // before OnDestroy. Start is missing because enabling it again does not repeat that step.
    EXPECT_EQ(Take(), (Steps{"c.Update", "c.OnDisable", "c.OnDestroy"}));
}

TEST_F(Lifecycle, InactiveNodeDefersAwakeUntilActivation) {
    Node* parent = Node::Create("p");
    Node* child = Node::Create("c", parent);
    // Deactivated before the component is attached; otherwise Awake and OnEnable would run inside
    // AddComponent.
    parent->SetActive(false);
    child->AddComponent<Recorder>("k");
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(child->activeInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(Take(), (Steps{"k.Awake", "k.OnEnable"}));
    parent->SetActive(false);  // an ancestor's deactivation disables the component
    EXPECT_EQ(Take(), (Steps{"k.OnDisable"}));
    // The component is already disabled through the parent, so clearing the child's own flag adds
    // no second OnDisable.
    child->SetActive(false);
    parent->SetActive(true);   // still inactive through its own flag
    EXPECT_TRUE(Take().empty());
}

TEST_F(Lifecycle, StartRunsBeforeFirstUpdateOfComponentsAddedDuringUpdate) {
    struct Spawner : Component {
        bool spawned = false;
        void Update() override {
            if (!spawned) {
                spawned = true;
                // Attaches to the node whose component is being updated, so the engine must cope
                // with the component list growing during the walk.
                node()->AddComponent<Recorder>("late");
            }
        }
    };
    Node* n = Node::Create("n");
    n->AddComponent<Spawner>();
    Runtime::Get().Frame(0.1f);
    // Awake and OnEnable come with the attach, but the new component gets neither Start nor Update
    // until the next frame.
    EXPECT_EQ(Take(), (Steps{"late.Awake", "late.OnEnable"}));
    Runtime::Get().Frame(0.1f);
    EXPECT_EQ(Take(), (Steps{"late.Start", "late.Update"}));
}

TEST_F(Lifecycle, FixedStepsAccumulateAndFollowTimeScale) {
    auto& rt = Runtime::Get();
    // Undoes the fixture's 1 s step, which would keep fixed steps from occurring here.
    rt.time.fixedDeltaTime = 0.02f;
    Node::Create("n")->AddComponent<Recorder>();
    rt.Frame(0.01f);  // Start; no fixed step yet (0.01 accumulated)
    Take();
    struct Case { float dt; float scale; int fixed; };
    // The first frame left 0.01 over. Adding 0.01 gives 0.02, one step; 0.05 gives two steps with
    // 0.01 left; 0.03 makes 0.04, two steps; a scale of 0 adds nothing; and 0.04 * 0.5 = 0.02
    // gives one. The cases depend on this carried time, so their order matters.
    for (Case k : {Case{0.01f, 1.f, 1}, Case{0.05f, 1.f, 2}, Case{0.03f, 1.f, 2}, Case{0.1f, 0.f, 0}, Case{0.04f, 0.5f, 1}}) {
        rt.time.timeScale = k.scale;
        rt.Frame(k.dt);
        auto steps = Take();
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "c.Fixed"), k.fixed) << "dt " << k.dt << " scale " << k.scale;
    }
}

TEST_F(Lifecycle, ErrorInOneStepEndsOnlyThatStep) {
    Node* n = Node::Create("n");
    auto* t = n->AddComponent<Thrower>();
    n->AddComponent<Recorder>();
    Take();
    Log::ClearHistory();
    Runtime::Get().Frame(0.1f);
    Runtime::Get().Frame(0.1f);
    // Two calls in two frames show that an error does not disable the component that threw it.
    EXPECT_EQ(t->updates, 2);
    EXPECT_EQ(Take(), (Steps{"c.Start", "c.Update", "c.Update"}));
    EXPECT_TRUE(Log::HistoryContains("boom"));
}

TEST_F(Lifecycle, WeakHandlesReadAsNoneAfterDestruction) {
    Node* parent = Node::Create("p");
    Node* child = Node::Create("c", parent);
    auto* comp = child->AddComponent<Recorder>();
    Ref<Node> rp(parent), rc(child);
    Ref<Recorder> rcomp(comp);
    // Only the parent is destroyed, yet the handles to its child and to the child's component must
    // go empty as well.
    Destroy(parent);
    EXPECT_TRUE(rp && rc && rcomp);  // still there until the frame ends
    Runtime::Get().Frame(0.1f);
    EXPECT_FALSE(rp);
    EXPECT_FALSE(rc);
    EXPECT_FALSE(rcomp);
    EXPECT_EQ(Node::Find("c"), nullptr);
}

TEST_F(Lifecycle, DestroyComponentKeepsNode) {
    Node* n = Node::Create("n");
    auto* c = n->AddComponent<Recorder>();
    Ref<Recorder> rc(c);
    Take();
    Destroy(c);
    Runtime::Get().Frame(0.1f);
    // The component was marked before its first frame, but still gets Start and Update before it
    // is torn down.
    EXPECT_EQ(Take(), (Steps{"c.Start", "c.Update", "c.OnDisable", "c.OnDestroy"}));
    EXPECT_FALSE(rc);
    EXPECT_EQ(n->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(Node::Find("n"), n);
}

TEST_F(Lifecycle, HierarchyFindAndTransforms) {
    Node* a = Node::Create("A");
    Node* b = Node::Create("B", a);
    Node* c = Node::Create("C", b);
    EXPECT_EQ(a->FindChild("B/C"), c);
    // FindChild follows a path from the direct children, so a grandchild's bare name finds
    // nothing, whereas FindDescendant searches the deeper levels.
    EXPECT_EQ(a->FindChild("C"), nullptr);
    EXPECT_EQ(a->FindDescendant("C"), c);
    EXPECT_EQ(Node::Find("A/B/C"), c);
    EXPECT_EQ(c->Path(), "A/B/C");

    a->transform().SetLocalPosition({10, 0, 0});
    a->transform().SetLocalScale({2, 2, 2});
    b->transform().SetLocalPosition({1, 1, 0});
    // C sits at B's origin, and B's offset is scaled by A before A's position is added: x = 10 + 2
    // * 1 = 12, y = 0 + 2 * 1 = 2.
    EXPECT_FLOAT_EQ(c->transform().position().x, 12.f);
    EXPECT_FLOAT_EQ(c->transform().position().y, 2.f);
    a->transform().SetLocalRotation(Quaternion::Euler(0, 0, 90));
    Vector3 p = c->transform().position();  // (1,1)*2 rotated 90 degrees about z: (-2, 2)
    // A's position is added after the rotation: 10 - 2 = 8 for x and 0 + 2 = 2 for y.
    EXPECT_NEAR(p.x, 8.f, 1e-4);
    EXPECT_NEAR(p.y, 2.f, 1e-4);

    // Re-parenting keeps the world position.
    c->SetParent(nullptr, true);
    EXPECT_NEAR(c->transform().position().x, 8.f, 1e-4);
    EXPECT_EQ(c->GetParent(), nullptr);
    // Sibling order.
    Node* d = Node::Create("D", a);
    Node* e = Node::Create("E", a);
    e->SetAsFirstSibling();
    EXPECT_EQ(a->GetChild(0), e);
    // The children were B, D, E; moving E to the front gives E, B, D, which puts D at index 2.
    EXPECT_EQ(d->GetSiblingIndex(), 2);
}

TEST_F(Lifecycle, KeptNodesSurviveSceneReplacement) {
    Node* kept = Node::Create("Kept");
    Node* child = Node::Create("Child", kept);
    Node* gone = Node::Create("Gone");
    child->KeepAcrossScenes();  // keeps the whole root
    Ref<Node> rk(kept), rg(gone);
    Runtime::Get().ReplaceActiveScene("Next");
    EXPECT_TRUE(rk);
    EXPECT_FALSE(rg);
    EXPECT_TRUE(kept->IsKeptAcrossScenes());
    // A search by name still reaches nodes that were kept, not only those of the new active scene.
    EXPECT_EQ(Node::Find("Child"), child);
}

TEST(MathTypes, EulerRoundTripAndSlerp) {
    struct Case { Vector3 e; };
    for (Vector3 e : {Vector3{10, 20, 30}, Vector3{0, 90, 0}, Vector3{350, 45, 180}, Vector3{0, 0, 0}}) {
        Quaternion q = Quaternion::Euler(e);
        Quaternion back = Quaternion::Euler(q.EulerAngles());
        // Rotations are compared instead of angles, since different angles can describe the same
        // one. The absolute value is needed because q and -q are the same rotation, with a dot
        // product of -1.
        EXPECT_NEAR(std::fabs(Quaternion::Dot(q, back)), 1.f, 1e-4) << e.x << "," << e.y << "," << e.z;
    }
    Quaternion a = Quaternion::Identity(), b = Quaternion::Euler(0, 90, 0);
    // Halfway between no rotation and 90 degrees about y is 45 degrees.
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, 0.5f)), 45.f, 1e-2);
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(30, 40, 50), {2, 3, 4});
    // Sending a point through the matrix and then its inverse must return it. The three scale
    // factors differ, so an inverse that mixed up axes or the order of scale and rotation would
    // show.
    Vector3 p = m.Inverse().MultiplyPoint3x4(m.MultiplyPoint3x4({5, 6, 7}));
    EXPECT_NEAR(p.x, 5, 1e-3);
    EXPECT_NEAR(p.y, 6, 1e-3);
    EXPECT_NEAR(p.z, 7, 1e-3);
}
