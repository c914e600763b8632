/*
 * Plays named clips through an Animation component and checks their timing, blending, events and
 * template loading, along with the messages that carry the events. Each test starts from a node
 * "hero" with a looping one-second "Idle" and a half-second "Att" whose event sits at its very
 * end. Run advances the runtime, the component moves its states, and events arrive as calls that
 * the listeners write to gCalls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/SendMessage.h"

using namespace engine;

namespace {
std::vector<std::string> gCalls;

// Its methods are called by name through the table filled by Messages::Register in SetUp.
struct Listener : Component {
    void OnHit() { gCalls.push_back("OnHit"); }
    void OnSay(const MessageArg& a) { gCalls.push_back("OnSay:" + a.str()); }
};

// Receives messages without registration. Returning false means the message was not handled, and
// then it does not add to the count that Send returns.
struct ScriptLike : Component, MessageReceiver {
    bool ReceiveMessage(const std::string& method, const MessageArg& arg) override {
        if (method != "OnSay") return false;
        gCalls.push_back("script:" + arg.str());
        return true;
    }
};

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Reset();
        Runtime::Get().time.fixedDeltaTime = 1.f;
        gCalls.clear();
        Log::ClearHistory();
        // SetUp runs before each test, but the registrations outlast a test, so this flag makes
        // sure each method is registered only once per process.
        static bool registered = false;
        if (!registered) {
            Messages::Register<Listener>("OnHit", &Listener::OnHit);
            Messages::Register<Listener>("OnSay", &Listener::OnSay);
            registered = true;
        }
        node = Node::Create("hero");
        anim = node->AddComponent<Animation>();
        auto idle = std::make_shared<AnimationClip>("Idle", 1.f, WrapMode::Loop);
        auto att = std::make_shared<AnimationClip>("Att", 0.5f);
        AnimationEvent hit;
        hit.time = 0.5f;
        hit.functionName = "OnHit";
        att->AddEvent(hit);
        anim->AddClip(idle);
        anim->AddClip(att);
    }
    // With frames of 1/16 s, 8 frames are exactly the length of Att and 16 exactly one lap of
    // Idle, so checks at the boundaries need no tolerance.
    void Run(int frames, float dt = 0.0625f) { Runtime::Get().RunFrames(frames, dt); }  // exact in binary
    Node* node = nullptr;
    Animation* anim = nullptr;
};
} // namespace

TEST_F(AnimationTest, PlayRunsForTheClipLengthAndRaisesItsEvents) {
    node->AddComponent<Listener>();
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(anim->GetClip("Att")->length(), 0.5f);
    ASSERT_TRUE(anim->Play("Att"));
    EXPECT_TRUE(anim->IsPlaying("Att"));
    Run(7);  // 0.4375 s
    EXPECT_TRUE(anim->IsPlaying("Att"));
    EXPECT_TRUE(gCalls.empty());
    Run(1);  // 0.5 s: the end, with its event
    // The event time equals the clip length, so the event has to be raised in the same frame that
    // stops the state, not lost with it.
    EXPECT_FALSE(anim->IsPlaying("Att"));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"OnHit"}));
    Run(20);
    EXPECT_EQ(gCalls.size(), 1u);
    // An unknown clip makes Play return false and puts its name in the log.
    EXPECT_FALSE(anim->Play("Missing"));
    EXPECT_TRUE(Log::HistoryContains("Missing"));
}

TEST_F(AnimationTest, PlayKeepsAPlayingStateGoingAndSpeedShortensIt) {
    anim->Play("Att");
    Run(4);  // 0.25 s
    anim->Play("Att");  // already playing: goes on
    EXPECT_EQ(anim->GetState("Att")->time, 0.25f);
    // Stop also rewinds, whereas the second Play above left the time alone.
    anim->Stop();
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(anim->GetState("Att")->time, 0.f);

    // Speed belongs to the state and can be set while it is stopped. Four frames then cover 4 *
    // 0.0625 * 2 = 0.5 s, the whole clip.
    anim->GetState("Att")->speed = 2.f;
    anim->Play("Att");
    Run(4);  // 0.25 s at double speed
    EXPECT_FALSE(anim->IsPlaying("Att"));

    // Looping clips go on, with normalized time counting laps.
    anim->Play("Idle");
    // 24 frames are 1.5 s, which is one and a half laps of the one-second clip.
    Run(24);
    EXPECT_TRUE(anim->IsPlaying("Idle"));
    EXPECT_NEAR(anim->GetState("Idle")->normalizedTime(), 1.5f, 1e-4f);
    // Playing another state of the layer stops this one.
    anim->Play("Att");
    EXPECT_FALSE(anim->IsPlaying("Idle"));
}

TEST_F(AnimationTest, CrossFadeBlendsThenStopsTheOldState) {
    anim->Play("Idle");
    Run(2);
    // The fade lasts four frames. After two, each weight is 0.5; after four, Idle is stopped while
    // Att has used only half of its own length and plays on.
    anim->CrossFade("Att", 0.25f);
    EXPECT_TRUE(anim->IsPlaying("Idle"));
    EXPECT_TRUE(anim->IsPlaying("Att"));
    Run(2);  // half way through the fade
    EXPECT_NEAR(anim->GetState("Att")->weight, 0.5f, 1e-4f);
    EXPECT_NEAR(anim->GetState("Idle")->weight, 0.5f, 1e-4f);
    EXPECT_TRUE(anim->IsPlaying("Idle"));
    Run(2);
    EXPECT_FALSE(anim->IsPlaying("Idle"));
    EXPECT_TRUE(anim->IsPlaying("Att"));
    EXPECT_EQ(anim->GetState("Att")->weight, 1.f);
}

TEST_F(AnimationTest, FrozenByTimeScaleAndByDisabling) {
    anim->Play("Att");
    Runtime::Get().time.timeScale = 0;
    // 40 frames are 2.5 s, five times the clip, so any time getting through would have ended it.
    // The scale is restored before the component is disabled, which tests each kind of freeze
    // alone.
    Run(40);
    EXPECT_TRUE(anim->IsPlaying("Att"));
    Runtime::Get().time.timeScale = 1;
    anim->SetEnabled(false);
    Run(40);
    EXPECT_TRUE(anim->IsPlaying("Att"));
    anim->SetEnabled(true);
    Run(8);
    EXPECT_FALSE(anim->IsPlaying("Att"));
}

TEST_F(AnimationTest, MessagesReachRegisteredMethodsAndReceivers) {
    node->AddComponent<Listener>();
    node->AddComponent<ScriptLike>();
    // Send returns how many receivers handled the message: one registered method and one
    // ReceiveMessage that returned true.
    EXPECT_EQ(Messages::Send(*node, "OnSay", MessageArg("hi")), 2);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"OnSay:hi", "script:hi"}));
    EXPECT_EQ(Messages::Send(*node, "Nobody"), 0);
    EXPECT_TRUE(Log::HistoryContains("Nobody"));
    // Without clearing, the warning from the previous call would still be found by the last check.
    Log::ClearHistory();
    EXPECT_EQ(Messages::Send(*node, "Nobody", {}, SendMessageOptions::DontRequireReceiver), 0);
    EXPECT_FALSE(Log::HistoryContains("Nobody"));
    // Upwards from a child reaches the parent; an inactive node receives nothing.
    Node* child = Node::Create("child", node);
    gCalls.clear();
    // The count is 1 because only the parent's Listener handles OnHit; ScriptLike turns it down.
    EXPECT_EQ(Messages::SendUpwards(*child, "OnHit"), 1);
    node->SetActive(false);
    EXPECT_EQ(Messages::Send(*node, "OnHit", {}, SendMessageOptions::DontRequireReceiver), 0);
    EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(AnimationTest, TemplateClipsAndAutomaticPlay) {
    // Has to come before Instantiate, which skips component types it does not know.
    anim::RegisterComponents();
    auto doc = nlohmann::json::parse(R"({"name": "npc", "components": [{"type": "Animation",
        "clips": [{"name": "stand", "length": 2, "wrapMode": "Loop"},
                  {"name": "run", "length": 0.8, "events": [{"time": 0.4, "functionName": "OnSay", "stringParameter": "step"}]}],
        "clip": "stand", "playAutomatically": true}]})");
    Node* n = Instantiate(doc);
    auto* a = n->GetComponent<Animation>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetClipCount(), 2);
    // Already playing though no frame has run and Play was never called.
    EXPECT_TRUE(a->IsPlaying("stand"));
    EXPECT_EQ(a->GetClip("run")->events().size(), 1u);
    Node* copy = Clone(*n);
    auto* b = copy->GetComponent<Animation>();
    // The copy must bring its clips along with their length, wrap mode and events.
    EXPECT_EQ(b->GetClip("run")->length(), 0.8f);
    EXPECT_EQ(b->GetClip("run")->events()[0].stringParameter, "step");
    EXPECT_EQ(b->GetClip("stand")->wrapMode, WrapMode::Loop);
}
