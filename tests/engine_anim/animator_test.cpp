/*
 * Drives an Animator through a small two-layer controller and checks states, transitions,
 * parameters, events and clock modes. The fixture parses kController, adds one state, builds the
 * controller and assigns it to a node that also holds a Panel. Tests then change parameters or
 * call Play, advance time with Run, and read back state info and the events that Panel wrote to
 * gEvents. Frames of 1/16 s are exact in binary, so most times are compared for equality.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/anim/Animator.h"

using namespace engine;

namespace {
std::vector<std::string> gEvents;

// Accepts every message and logs its name, with the argument after a colon when there is one:
// "Tick", but "OnAnimationFinish:show".
struct Panel : Component, MessageReceiver {
    bool ReceiveMessage(const std::string& method, const MessageArg& arg) override {
        gEvents.push_back(method + (arg.empty() ? "" : ":" + arg.str()));
        return true;
    }
};

// In the base layer Idle goes to Show while the Show parameter is true, and Show goes to Hide once
// it is false. Hide has no transition of its own, so only the any-state one on Hit leads out of
// it. Note that "Show" names both a state and a parameter. The Face layer runs separately, and its
// Still state has no clip.
const char* kController = R"({
  "name": "PanelAnim",
  "parameters": [{"name": "Show", "type": "Bool", "default": false},
                 {"name": "Hit", "type": "Trigger"},
                 {"name": "Rate", "type": "Float", "default": 1}],
  "layers": [
    {"name": "Base Layer", "defaultState": "Idle",
     "states": [
       {"name": "Idle", "clip": {"name": "idle", "length": 1, "wrapMode": "Loop",
                                 "events": [{"time": 0.5, "functionName": "Tick"}]},
        "transitions": [{"to": "Show", "conditions": [{"mode": "If", "parameter": "Show"}]}]},
       {"name": "Show", "tag": "ui", "clip": {"name": "show", "length": 0.5,
                                 "events": [{"time": 0.5, "functionName": "OnAnimationFinish", "stringParameter": "show"}]},
        "transitions": [{"to": "Hide", "conditions": [{"mode": "IfNot", "parameter": "Show"}]}]},
       {"name": "Hide", "clip": {"name": "hide", "length": 0.25,
                                 "events": [{"time": 0.25, "functionName": "OnAnimationFinish", "stringParameter": "hide"}]},
        "speedParameter": "Rate"}],
     "anyStateTransitions": [{"to": "Flinch", "conditions": [{"mode": "If", "parameter": "Hit"}]}]},
    {"name": "Face", "defaultState": "Still",
     "states": [{"name": "Still"}, {"name": "Blink", "clip": {"name": "blink", "length": 0.125}}]}
  ]})";

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Reset();
        Runtime::Get().time.fixedDeltaTime = 1.f;
        gEvents.clear();
        Log::ClearHistory();
        auto json = nlohmann::json::parse(kController);
        // "Flinch" exists only in the any-state list of the test below; add it as a state here.
        json["layers"][0]["states"].push_back({{"name", "Flinch"}, {"clip", {{"name", "flinch"}, {"length", 0.25}}}});
        controller = AnimatorController::FromJson(json);
        node = Node::Create("panel");
        node->AddComponent<Panel>();
        animator = node->AddComponent<Animator>();
        // Assigning the controller puts each layer into its default state at once; tests read
        // "Idle" before any frame has run.
        animator->SetRuntimeAnimatorController(controller);
    }
    void Run(int frames, float dt = 0.0625f) { Runtime::Get().RunFrames(frames, dt); }
    std::shared_ptr<AnimatorController> controller;
    Node* node = nullptr;
    Animator* animator = nullptr;
};
} // namespace

TEST_F(AnimatorTest, PlayedStateReportsItsClipLengthAndRaisesItsEndEventOnce) {
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    // Play takes effect immediately, so the info read next already describes Show at time 0.
    animator->Play("Show");
    AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Show"));
    // A state answers to its short name and to the name prefixed with its layer.
    EXPECT_TRUE(info.IsName("Base Layer.Show"));
    EXPECT_TRUE(info.IsTag("ui"));
    EXPECT_EQ(info.length, 0.5f);
    EXPECT_EQ(info.normalizedTime, 0.f);
    EXPECT_EQ(info.shortNameHash, Animator::StringToHash("Show"));
    auto clips = animator->GetCurrentAnimatorClipInfo(0);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].clip->length(), 0.5f);

    animator->SetBool("Show", true);  // keeps the Show state (no transition back to Hide)
    // Four frames are 0.25 s of a 0.5 s clip, hence 0.5. Normalized time is not capped at the end:
    // after 16 frames, or 1 s, it reads 2.
    Run(4);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f);
    EXPECT_TRUE(gEvents.empty());
    Run(4);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"OnAnimationFinish:show"}));
    Run(8);  // a clip that does not loop raises its events once; time runs on
    EXPECT_EQ(gEvents.size(), 1u);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 2.f);

    // Other layers, other lengths; an empty state lasts one second.
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(1).IsName("Still"));
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(1).length, 1.f);
    EXPECT_TRUE(animator->GetCurrentAnimatorClipInfo(1).empty());
    animator->Play("Blink", 1);
    EXPECT_EQ(animator->GetCurrentAnimatorClipInfo(1)[0].clip->length(), 0.125f);
    EXPECT_EQ(animator->GetLayerName(1), "Face");
    EXPECT_EQ(animator->GetLayerIndex("Face"), 1);
}

TEST_F(AnimatorTest, ParametersDriveTransitionsAndSpeedScalesTime) {
    // Idle loops with an event at 0.5 s, so Tick comes after 8 frames and again at 1.5 s, after
    // 24.
    Run(8);  // half a lap of Idle: its looping event
    EXPECT_EQ(gEvents, (std::vector<std::string>{"Tick"}));
    Run(16);  // one more lap
    EXPECT_EQ(gEvents.size(), 2u);
    animator->SetBool("Show", true);
    // Transitions without a duration complete within one frame. Show is left again after a single
    // frame, long before its end event is due.
    Run(1);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Show"));
    animator->SetBool("Show", false);
    Run(1);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Hide"));
    // Hide runs at the Rate parameter times the animator speed.
    animator->SetFloat("Rate", 2.f);
    animator->speed = 0.5f;
    // Drops the two Ticks so that only events from Hide are counted.
    gEvents.clear();
    Run(2);  // 0.0625 (first frame) + 2 * 0.0625 * 2 * 0.5 = 0.1875 of 0.25
    EXPECT_TRUE(gEvents.empty());
    // Adds another 0.0625 * 2 * 0.5 = 0.0625 s, which brings Hide from 0.1875 to exactly 0.25,
    // where its event lies.
    Run(1);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"OnAnimationFinish:hide"}));
    animator->speed = 0;
    float nt = animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
    Run(10);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, nt);
    animator->speed = 1;

    // A trigger takes the any-state transition once and is used up.
    animator->SetTrigger("Hit");
    Run(1);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Flinch"));
    // GetBool also reads triggers; false means the transition has consumed it.
    EXPECT_FALSE(animator->GetBool("Hit"));

    // Unknown names and wrong types are warnings that change nothing.
    animator->SetBool("Nope", true);
    EXPECT_TRUE(Log::HistoryContains("Nope"));
    // Show is a Bool, so a float write must not turn it true.
    animator->SetFloat("Show", 3);
    EXPECT_FALSE(animator->GetBool("Show"));
    animator->Play("Nowhere");
    EXPECT_TRUE(Log::HistoryContains("Nowhere"));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Flinch"));
}

TEST_F(AnimatorTest, PlaybackModeHoldsTimeAndForcedNormalizedTimeSetsIt) {
    animator->SetBool("Show", true);  // else Show moves on to Hide
    animator->Play("Show");
    // In playback mode frames pass without moving the state, and only a forced time changes it.
    animator->StartPlayback();
    EXPECT_EQ(animator->recorderMode(), AnimatorRecorderMode::Playback);
    Run(10);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.f);
    // Jumps from 0 to 0.75, short of the event at the end, so nothing is raised.
    animator->ForceStateNormalizedTime(0.75f);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.75f);
    EXPECT_TRUE(gEvents.empty());
    animator->StopPlayback();
    // Two frames add 0.125 s, or 0.25 of the clip, taking it from 0.75 to 1 and over the event.
    Run(2);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.f);
    EXPECT_EQ(gEvents.size(), 1u);
    // Play at a given normalized time, and Play of the current state with no time goes on.
    animator->Play("Show", 0, 0.5f);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f);
    Run(1);
    animator->Play("Show");
    // 0.5 plus one frame of 0.0625 / 0.5 = 0.125. A restart by the second Play would read 0.
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.625f);
}

TEST_F(AnimatorTest, EnablingStartsAgainFromTheDefaultsAndDisabledAnimatorsHoldStill) {
    animator->SetBool("Show", true);
    Run(1);
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Show"));
    animator->SetEnabled(false);
    // 20 frames are 1.25 s, well past Show's event at 0.5 s, so an animator that still ran would
    // have logged it.
    Run(20);
    EXPECT_TRUE(gEvents.empty());
    // Enabling resets parameters as well as states, so the bool set earlier is gone and has to be
    // set again below.
    animator->SetEnabled(true);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_FALSE(animator->GetBool("Show"));
    // Fixed-step updates in AnimatePhysics mode.
    animator->updateMode = AnimatorUpdateMode::AnimatePhysics;
    // SetUp's one-second fixed step is longer than the whole run below. With 0.125 s, four steps
    // add up to the 0.5 s that Show needs to reach its event.
    Runtime::Get().time.fixedDeltaTime = 0.125f;
    animator->SetBool("Show", true);
    animator->Play("Show");
    Run(4, 0.125f);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"OnAnimationFinish:show"}));
}

TEST_F(AnimatorTest, CrossFadeReportsBothStatesUntilItEnds) {
    // The duration is in seconds: 0.25 s is four frames. Until it ends, the old state stays
    // current and Show is reported as the next one.
    animator->CrossFadeInFixedTime("Show", 0.25f);
    EXPECT_TRUE(animator->IsInTransition(0));
    Run(2);
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo(0).IsName("Show"));
    EXPECT_NEAR(animator->GetNextAnimatorClipInfo(0)[0].weight, 0.5f, 1e-5f);
    Run(2);
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Show"));
    // Show's clock has run since the fade began, so it stands at 0.25 / 0.5. The check comes right
    // as the fade ends, because the Show parameter is false and the condition for moving on to
    // Hide already holds.
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f);
}

TEST(AnimatorController, TemplatesAndBadDocuments) {
    Runtime::Reset();
    anim::RegisterComponents();
    auto doc = nlohmann::json::parse(R"({"name": "npc", "components": [{"type": "Animator", "speed": 2,
        "controller": {"layers": [{"states": [{"name": "Idle", "clip": {"name": "i", "length": 3}}]}]}}]})");
    // The layer gives no defaultState, and its only state is used.
    Node* n = Instantiate(doc);
    auto* a = n->GetComponent<Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->speed, 2.f);
    // The reported length stays 3 although the animator runs at speed 2.
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).length, 3.f);
    auto* b = Clone(*n)->GetComponent<Animator>();
    EXPECT_EQ(b->GetCurrentAnimatorStateInfo(0).length, 3.f);
    // A default state that is not in the list is refused while loading, as is an unknown parameter
    // type below.
    EXPECT_THROW(AnimatorController::FromJson(nlohmann::json::parse(R"({"layers": [{"defaultState": "X", "states": []}]})")),
                 HostError);
    EXPECT_THROW(AnimatorController::FromJson(nlohmann::json::parse(R"({"parameters": [{"name": "p", "type": "Colour"}], "layers": []})")),
                 HostError);
}
