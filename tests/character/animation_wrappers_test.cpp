/*
 * Runs the animation wrappers, the scrolling texture component and the debug tool against a real
 * runtime that is stepped by hand. Helpers build nodes with either an Animation player or an
 * Animator with prepared states; a test adds a wrapper to such a node, starts a clip and advances
 * frames to see when the callback arrives. Times are counted in frames of 0.1 s unless a test
 * passes its own length, so the checks sit a little before and a little after the expected moment.
 * The remaining tests cover operations that must throw and the creation of components by type
 * name.
 */
#include <gtest/gtest.h>

#include <memory>

#include "character/AnimatorBase.h"
#include "character/CharacterComponents.h"
#include "character/GMTool.h"
#include "core/TimerBehaviour.h"
#include "engine/ComponentRegistry.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

using namespace engine;

namespace {

// Resets the runtime before and after each test, so that nodes, pending callbacks and changed time
// settings don't reach the next one.
class AnimationWrappersTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Reset(); }
    void TearDown() override { Runtime::Reset(); }
    static void Frames(int n, float dt = 0.1f) { Runtime::Get().RunFrames(n, dt); }

    // A node with "Att" (1 s) and "Idle" (2 s) clips on its animation player.
    static Animation* MakeAnimation() {
        Node* n = Node::Create("legacy");
        auto* a = n->AddComponent<Animation>();
        // Automatic play is off, so a clip that is found playing was started by the wrapper under
        // test.
        a->playAutomatically = false;
        a->AddClip(std::make_shared<AnimationClip>("Att", 1.0f), "Att");
        a->AddClip(std::make_shared<AnimationClip>("Idle", 2.0f), "Idle");
        return a;
    }
    // A node with an animator whose states "RedIdle", "RedAtt" (0.5 s) and "RedActive" have clips,
    // and the two glow children.
    static Node* MakeStateNode(bool glows = true) {
        auto ctrl = std::make_shared<AnimatorController>("ctrl");
        AnimatorControllerLayer layer;
        layer.name = "Base Layer";
        for (auto [name, len] : {std::pair{"RedIdle", 1.0f}, {"RedAtt", 0.5f}, {"RedActive", 1.0f}}) {
            AnimatorState s;
            s.name = name;
            s.motion = std::make_shared<AnimationClip>(name, len);
            layer.states.push_back(s);
        }
        // This state gets no motion, so there is no clip whose length could be used for the
        // callback wait. The error check for "Empty" depends on that.
        AnimatorState empty;
        empty.name = "RedEmpty";
        layer.states.push_back(empty);
        ctrl->layers.push_back(layer);
        Node* n = Node::Create("state");
        // The glow children have to exist before StateAnim is added, because it looks them up
        // while it is being added. Passing false gives the node for the failure case.
        if (glows) {
            Node::Create("LocalGlow", n);
            Node::Create("LocalcircleGlow", n);
        }
        n->AddComponent<Animator>()->SetRuntimeAnimatorController(ctrl);
        return n;
    }
};

} // namespace

TEST_F(AnimationWrappersTest, LegacyKindPlaysAtItsSpeedAndCallsBackAfterTheClipLength) {
    Animation* a = MakeAnimation();
    auto* w = a->node()->AddComponent<AnimationAnim>();
    // Without the animation component set, playing does nothing.
    int calls = 0;
    w->PlayAttAnim([&] { ++calls; });
    // 1.5 s is longer than the 1 s clip, so a callback that had been scheduled would have run by
    // now.
    Frames(15);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(a->isPlaying());

    w->InitAnim();
    w->PlayAnimation("Att", 3.0f, 7, [&] { ++calls; });
    EXPECT_FLOAT_EQ(a->GetState("Att")->speed, 3.0f);
    EXPECT_EQ(w->CurrentAnimType, "Att");
    // One frame plus the eight below make 0.9 s, just short of the 1 s wait; three more make 1.2 s
    // and the callback has run once. Dividing the length by the speed of 3 would have brought it
    // after about 0.33 s.
    Frames(1);
    EXPECT_TRUE(a->IsPlaying("Att"));
    Frames(8);  // the wait is the clip's length (1 s), not divided by the speed
    EXPECT_EQ(calls, 0);
    Frames(3);
    EXPECT_EQ(calls, 1);

    w->PlayIdleAnim();
    EXPECT_EQ(w->CurrentAnimType, "Idle");
    EXPECT_FLOAT_EQ(a->GetState("Idle")->speed, 1.0f);
    Frames(1);
    EXPECT_TRUE(a->IsPlaying("Idle"));
    // A name without a clip on the player is an error, not a silent no-op.
    EXPECT_THROW(w->PlayAnimation("Jump", 1.0f, 1, nullptr), HostError);
}

TEST_F(AnimationWrappersTest, LegacyKindKeepsOnlyTheLastCallback) {
    Animation* a = MakeAnimation();
    auto* w = a->node()->AddComponent<AnimationAnim>();
    w->InitAnim();
    int first = 0, second = 0;
    w->PlayAttAnim([&] { ++first; });
    Frames(5);
    w->PlayAttAnim([&] { ++second; });
    Frames(30);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    w->StopAnim();  // does nothing
    EXPECT_TRUE(a->IsPlaying("Att") || a->isPlaying());
}

TEST_F(AnimationWrappersTest, AnimatorKindShowsGlowOnlyForActiveAndCallsBackAfterTwiceTheClip) {
    Node* n = MakeStateNode();
    auto* w = n->AddComponent<StateAnim>();
    // The state name is this colour followed by the requested type, so "Active" becomes
    // "RedActive". It must be set before the first play call.
    w->mColor = "Red";
    ASSERT_TRUE(w->LocalGlow && w->LocalcircleGlow);
    w->PlayAnimation("Active", 1.0f, 1, nullptr);
    EXPECT_TRUE(w->LocalGlow->activeSelf() && w->LocalcircleGlow->activeSelf());
    // The new state can be read right after the call, without running a frame.
    EXPECT_TRUE(n->GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0).IsName("RedActive"));

    int calls = 0;
    w->PlayAttAnim([&] { ++calls; });
    EXPECT_FALSE(w->LocalGlow->activeSelf() || w->LocalcircleGlow->activeSelf());
    EXPECT_TRUE(n->GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0).IsName("RedAtt"));
    // The wait is 2 * 0.5 s = 1 s. After 0.9 s nothing has been called, after 1.1 s the callback
    // has run once.
    Frames(9);  // twice the 0.5 s clip
    EXPECT_EQ(calls, 0);
    Frames(2);
    EXPECT_EQ(calls, 1);

    // Disabling the animator's node first drops the countdown.
    w->PlayAttAnim([&] { ++calls; });
    // The node goes off 0.3 s into the 1 s wait. The 1.5 s that follow would be enough to finish
    // it, so the unchanged count shows that switching the node on again doesn't resume the
    // countdown.
    Frames(3);
    n->SetActive(false);
    n->SetActive(true);
    Frames(15);
    EXPECT_EQ(calls, 1);

    // Stopping switches the Animator component off, and the next play call switches it back on, so
    // callers need no separate step to resume.
    w->StopAnim();
    EXPECT_FALSE(n->GetComponent<Animator>()->enabled());
    w->PlayIdleAnim();
    EXPECT_TRUE(n->GetComponent<Animator>()->enabled());
    // A state without a clip reports none: an error.
    EXPECT_THROW(w->PlayAnimation("Empty", 1.0f, 1, nullptr), HostError);
}

// A missing child is only logged while the component is being added; the exception comes later,
// from the calls that need the glows. The log history is cleared first so that the message found
// is from this node.
TEST_F(AnimationWrappersTest, AnimatorKindNeedsBothGlowChildren) {
    Log::ClearHistory();
    Node* n = MakeStateNode(false);
    auto* w = n->AddComponent<StateAnim>();
    EXPECT_TRUE(Log::HistoryContains("LocalcircleGlow"));
    EXPECT_THROW(w->PlayAnimation("Idle", 1.0f, 1, nullptr), HostError);
    EXPECT_THROW(w->SetGlowEffActive(true), HostError);
}

// Every operation of this kind throws, even with a null callback, so code that handles wrappers
// through their common base must expect HostError from it.
TEST_F(AnimationWrappersTest, SkeletalKindFailsEveryOperation) {
    auto* w = Node::Create("skel")->AddComponent<SkeletalAnim>();
    EXPECT_THROW(w->PlayAnimation("Att", 1, 1, nullptr), HostError);
    EXPECT_THROW(w->PlayAttAnim(nullptr), HostError);
    EXPECT_THROW(w->PlayIdleAnim(), HostError);
    EXPECT_THROW(w->StopAnim(), HostError);
}

// Asking twice gives the same component and leaves one on the node, and a null node gives null. A
// node without an Animator still gets the component, but the first Play on it throws.
TEST_F(AnimationWrappersTest, AnimatorCommonIsFoundOrAddedOnceAndDrivesTheAnimator) {
    Node* n = MakeStateNode();
    AnimatorCommon* c = AnimatorCommon::GetAnimatorCommon(n);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(AnimatorCommon::GetAnimatorCommon(n), c);
    EXPECT_EQ(n->GetComponents<AnimatorCommon>().size(), 1u);
    EXPECT_EQ(AnimatorCommon::GetAnimatorCommon(nullptr), nullptr);

    Animator* animator = n->GetComponent<Animator>();
    c->Play("RedActive", 0);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("RedActive"));
    c->StartPlayback();
    EXPECT_EQ(animator->recorderMode(), AnimatorRecorderMode::Playback);
    // Moves the current state straight to its middle; no frame has to pass before the new time can
    // be read.
    c->ForceStateNormalizedTime(0.5f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4f);
    c->StopPlayback();
    EXPECT_EQ(animator->recorderMode(), AnimatorRecorderMode::Offline);

    AnimatorCommon* bare = AnimatorCommon::GetAnimatorCommon(Node::Create("bare"));
    EXPECT_THROW(bare->Play("x", 0), HostError);
}

TEST_F(AnimationWrappersTest, TextureScrollsByTheFixedStepEveryFrame) {
    Runtime::Get().time.fixedDeltaTime = 0.02f;
    Node* n = Node::Create("water");
    auto* r = n->AddComponent<MeshRenderer>();
    r->SetSharedMaterial(std::make_shared<Material>(nullptr, "water"));
    auto* uv = n->AddComponent<test_uv>();
    uv->x1speed = 1.0f;
    uv->y1speed = -2.0f;
    // The starting value is discarded, not added to: the result below is 0.06, not 9.06.
    uv->v1 = {9, 9};
    // Frame lengths do not matter: each frame moves one fixed step.
    Runtime::Get().Frame(0.5f);
    Runtime::Get().Frame(0.01f);
    Runtime::Get().Frame(0.1f);
    EXPECT_NEAR(uv->v1.x, 0.06f, 1e-5f);
    EXPECT_NEAR(uv->v1.y, -0.12f, 1e-5f);
    EXPECT_NEAR(r->material()->mainTextureOffset().x, 0.06f, 1e-5f);
    EXPECT_NEAR(r->material()->mainTextureOffset().y, -0.12f, 1e-5f);
    EXPECT_EQ(r->sharedMaterials().size(), 1u);
}

TEST_F(AnimationWrappersTest, DebugToolMakesItsStylesAndTextures) {
    auto tex = GMTool::GetTexture(Color(1, 0, 0, 1));
    EXPECT_EQ(tex->width(), 10);
    EXPECT_EQ(tex->height(), 10);
    // The far corner of the 10 by 10 texture shows that the fill covers the last row and column.
    EXPECT_EQ(tex->GetPixel(9, 9), Color(1, 0, 0, 1));
    auto* gm = Node::Create("gm")->AddComponent<GMTool>();
    EXPECT_EQ(gm->Style.fontSize, 30);
    EXPECT_TRUE(gm->Style.bold);
    ASSERT_TRUE(gm->Style.background);
    EXPECT_NEAR(gm->Style.background->GetPixel(0, 0).a, 0.5f, 0.01f);
    EXPECT_FALSE(gm->textStyle.bold);
    EXPECT_EQ(gm->SelectNumStr.size(), 7u);
    EXPECT_EQ(gm->SelectNumStr[0], "随机");
}

TEST_F(AnimationWrappersTest, TemplatesNameTheComponents) {
    RegisterCharacterComponents();
    for (const char* name : {"SkillConfigDataPlay", "ActionSkillDataPlay", "EffectSkillDataPlay", "AnimationAnim",
                             "StateAnim", "SkeletalAnim", "AnimatorCommon", "GMTool", "test_uv", "SingleAnim",
                             "SetDefaultTran"})
        EXPECT_NE(Node::Create("n")->AddComponentByTypeName(name), nullptr) << name;
    Node* n = Node::Create("a");
    n->AddComponent<AnimationAnim>();
    // A base type name finds a component of a derived type. The same name can't be used to add
    // one, as the next check shows.
    EXPECT_NE(n->GetComponentByTypeName("AnimatorBase"), nullptr);
    EXPECT_THROW(Node::Create("b")->AddComponentByTypeName("AnimatorBase"), HostError);
}
