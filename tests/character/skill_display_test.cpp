/*
 * Plays skill displays, made of main actions and timed effects, on a character node and checks
 * what happens on which frame. A test fills a SkillDisplayConfigData and hands it to
 * SkillConfigDataPlay, which adds a player component to the same node for the kinds of data
 * present. The action player starts the clip and reports the finish after the clip's length; the
 * effect player spawns and removes nodes at times counted from the play call. Replaying and
 * stopping treat pending work differently for the two kinds, and several tests pin down that
 * difference.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "character/SkillDataPlay.h"
#include "character/SkillDisplayConfigData.h"
#include "engine/Asset.h"
#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"
#include "engine/anim/Animation.h"

using namespace engine;

namespace {

class SkillDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Reset(); }
    void TearDown() override { Runtime::Reset(); }
    static void Frames(int n, float dt = 0.1f) { Runtime::Get().RunFrames(n, dt); }

    // A character at (3, 0, 0) with a 1 s "Skill" clip (and "Idle") on its animation player.
    SkillConfigDataPlay* MakeCharacter(bool withAnimation = true) {
        Node* n = Node::Create("hero");
        n->transform().SetPosition({3, 0, 0});
        // Without the animation player the anim member stays null, so only tests that use the
        // default may read it.
        if (withAnimation) {
            anim = n->AddComponent<Animation>();
            anim->playAutomatically = false;
            anim->AddClip(std::make_shared<AnimationClip>("Skill", 1.0f), "Skill");
            anim->AddClip(std::make_shared<AnimationClip>("Idle", 1.0f), "Idle");
        }
        return n->AddComponent<SkillConfigDataPlay>();
    }
    // The template holds nothing but a name, and that is what lets the tests find the spawned node
    // with Node::Find.
    static std::shared_ptr<NodeTemplate> EffectTemplate(const std::string& name) {
        return std::make_shared<NodeTemplate>(name, nlohmann::json{{"name", name}});
    }
    static std::shared_ptr<ActionSkillData> Action(const std::string& name, float speed, bool crossFade = false) {
        auto a = std::make_shared<ActionSkillData>();
        a->AnimName = name;
        a->Speed = speed;
        a->IsCrossFade = crossFade;
        return a;
    }
    // Both times count from the play call, not from each other: start 2 and destroy 1 put the
    // removal before the spawn. The destroy time has no effect when byTime is false.
    static std::shared_ptr<EffectSkillData> Effect(const std::string& name, float start, bool byTime, float destroy) {
        auto e = std::make_shared<EffectSkillData>();
        e->EffectPrefab = EffectTemplate(name);
        e->EffectStartTime = start;
        e->IsDestroyByTime = byTime;
        e->EffectDestroyTime = destroy;
        return e;
    }
    Animation* anim = nullptr;
};

} // namespace

TEST_F(SkillDisplayTest, CopiesKeepNamesAndEffectsButResetActionSpeedAndCrossFade) {
    auto src = SkillDisplayConfigData::GetNew();
    EXPECT_TRUE(src->MainActionSkillData.empty() && src->EffectActionSkillData.empty());
    auto player = EffectTemplate("player");
    src->MainActionSkillData = {Action("Skill", 2.5f, true), Action("Other", 0.5f, true)};
    src->MainActionSkillData[0]->PlayerPrefab = player;
    src->EffectActionSkillData = {Effect("fx", 0.5f, true, 2.0f)};

    auto copy = src->Copy();
    ASSERT_EQ(copy->MainActionSkillData.size(), 2u);
    // The copy owns new entry objects, so changing one doesn't touch the source. Names carry over,
    // but speeds 2.5 and 0.5 both become 1 and cross fade is switched off.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(copy->MainActionSkillData[i], src->MainActionSkillData[i]);
        EXPECT_EQ(copy->MainActionSkillData[i]->AnimName, src->MainActionSkillData[i]->AnimName);
        EXPECT_FLOAT_EQ(copy->MainActionSkillData[i]->Speed, 1.0f);
        EXPECT_FALSE(copy->MainActionSkillData[i]->IsCrossFade);
    }
    // Prefabs are shared, not cloned: the copy points at the same templates as the source.
    EXPECT_EQ(copy->MainActionSkillData[0]->PlayerPrefab, player);
    ASSERT_EQ(copy->EffectActionSkillData.size(), 1u);
    const auto& e = *copy->EffectActionSkillData[0];
    EXPECT_NE(copy->EffectActionSkillData[0], src->EffectActionSkillData[0]);
    // Effect entries, unlike actions, keep all their values, timing included.
    EXPECT_EQ(e.EffectPrefab, src->EffectActionSkillData[0]->EffectPrefab);
    EXPECT_FLOAT_EQ(e.EffectStartTime, 0.5f);
    EXPECT_TRUE(e.IsDestroyByTime);
    EXPECT_FLOAT_EQ(e.EffectDestroyTime, 2.0f);
}

TEST_F(SkillDisplayTest, MainActionPlaysAtItsSpeedAndCallsBackAfterTheClipsOwnLength) {
    SkillConfigDataPlay* play = MakeCharacter();
    auto data = SkillDisplayConfigData::GetNew();
    data->MainActionSkillData = {Action("Skill", 2.0f)};
    int finished = 0;
    play->PlaySkillData(data, [&] { ++finished; });
    // The player component wasn't on the node before; the play call added it. With no effect
    // entries in the data, no effect player is added.
    auto* action = play->node()->GetComponent<ActionSkillDataPlay>();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(play->GetSkillPlayComponent(SkillDisplayDataType::MainAction_基础动作), action);
    EXPECT_EQ(play->node()->GetComponent<EffectSkillDataPlay>(), nullptr);
    EXPECT_EQ(action->CurrentAnimType, "Skill");
    EXPECT_FLOAT_EQ(anim->GetState("Skill")->speed, 2.0f);
    Frames(1);
    EXPECT_TRUE(anim->IsPlaying("Skill"));
    // At speed 2 the clip ends after 0.5 s, but the callback waits the clip's length, 1 s.
    Frames(8);
    EXPECT_EQ(finished, 0);
    // Nine frames make 0.9 s and these three make 1.2 s, so the callback falls between them. The 2
    // s after that show that it isn't repeated.
    Frames(3);
    EXPECT_EQ(finished, 1);
    Frames(20);
    EXPECT_EQ(finished, 1);
}

TEST_F(SkillDisplayTest, ReplayAndStopDropThePendingFinishCallback) {
    SkillConfigDataPlay* play = MakeCharacter();
    auto data = SkillDisplayConfigData::GetNew();
    data->MainActionSkillData = {Action("Skill", 1.0f, true)};
    int first = 0, second = 0;
    play->PlaySkillData(data, [&] { ++first; });
    // The first show is replaced 0.5 s in, before its callback is due at 1 s. After 2.5 s only the
    // second callback has run.
    Frames(5);
    play->PlaySkillData(data, [&] { ++second; });
    Frames(20);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    play->PlaySkillData(data, [&] { ++second; });
    Frames(2);
    EXPECT_TRUE(anim->IsPlaying("Skill"));
    // Stopping 0.2 s into the show halts the clip at once and drops the callback; 2 s later the
    // count is still 1. Code that waits for the finish must handle a stop by itself.
    play->StopPlay();
    EXPECT_FALSE(anim->isPlaying());
    Frames(20);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(anim->isPlaying());  // the per-frame step no longer keeps it playing
}

// A missing animation player raises no error, but the finish callback never comes either: 3 s pass
// here for a 1 s clip. CurrentAnimType is still set, so it tells what was requested, not what is
// playing.
TEST_F(SkillDisplayTest, WithoutAnAnimationComponentTheActionIsRecordedButNothingPlays) {
    SkillConfigDataPlay* play = MakeCharacter(false);
    auto data = SkillDisplayConfigData::GetNew();
    data->MainActionSkillData = {Action("Skill", 1.0f)};
    int finished = 0;
    play->PlaySkillData(data, [&] { ++finished; });
    Frames(30);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(play->node()->GetComponent<ActionSkillDataPlay>()->CurrentAnimType, "Skill");
}

// A bad clip name throws out of PlaySkillData itself, not on a later frame, and so does a null
// description.
TEST_F(SkillDisplayTest, AnUnknownAnimationNameIsAClearError) {
    SkillConfigDataPlay* play = MakeCharacter();
    auto data = SkillDisplayConfigData::GetNew();
    data->MainActionSkillData = {Action("Missing", 1.0f)};
    EXPECT_THROW(play->PlaySkillData(data, nullptr), HostError);
    EXPECT_THROW(play->PlaySkillData(nullptr, nullptr), HostError);
}

TEST_F(SkillDisplayTest, EffectsSpawnAtTheirTimesAtTheCharacterAndNeverCallTheFinishCallback) {
    SkillConfigDataPlay* play = MakeCharacter();
    auto data = SkillDisplayConfigData::GetNew();
    // "now" spawns at once and goes at 1 s. "later" spawns at 0.5 s and has no timed removal, so
    // it stays until it is stopped.
    data->EffectActionSkillData = {Effect("now", 0, true, 1.0f), Effect("later", 0.5f, false, 0)};
    int finished = 0;
    play->PlaySkillData(data, [&] { ++finished; });
    EXPECT_EQ(play->node()->GetComponent<ActionSkillDataPlay>(), nullptr);
    // Start time 0: inside the call, at the character's world position.
    Node* now = Node::Find("now");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->transform().position(), Vector3(3, 0, 0));
    EXPECT_EQ(Node::Find("later"), nullptr);
    // 0.6 s is past the start time of 0.5 s, so the second effect has to be there.
    Frames(6);
    Node* later = Node::Find("later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->transform().position(), Vector3(3, 0, 0));
    Frames(5);  // 1.1 s: the timed one is gone, the other stays
    EXPECT_EQ(Node::Find("now"), nullptr);
    EXPECT_NE(Node::Find("later"), nullptr);
    EXPECT_EQ(finished, 0);

    // Stop removes the effect that is not removed by time and forgets the removed ones.
    auto* effects = play->node()->GetComponent<EffectSkillDataPlay>();
    // The group still counts both effects although "now" is already gone: a timed removal doesn't
    // take the entry out. StopPlay therefore has to cope with entries whose node no longer exists,
    // and it empties the group.
    EXPECT_EQ(effects->mEffectDataGroup.size(), 2u);
    play->StopPlay();
    EXPECT_TRUE(effects->mEffectDataGroup.empty());
    // Removal isn't checked straight after the stop; one frame is run first so that it can take
    // effect.
    Frames(1);
    EXPECT_EQ(Node::Find("later"), nullptr);
}

TEST_F(SkillDisplayTest, AnEffectWhoseRemovalComesBeforeItsSpawnStaysUntilThePlayerGoes) {
    SkillConfigDataPlay* play = MakeCharacter();
    auto data = SkillDisplayConfigData::GetNew();
    data->EffectActionSkillData = {Effect("late", 2.0f, true, 1.0f)};
    play->PlaySkillData(data, nullptr);
    // The removal step comes at 1 s and finds nothing, and the spawn follows at 2 s. At 2.5 s the
    // effect is there, and at 4.5 s it still is, because the removal isn't tried again.
    Frames(25);
    ASSERT_NE(Node::Find("late"), nullptr);
    Frames(20);
    EXPECT_NE(Node::Find("late"), nullptr);
    play->StopPlay();  // removed by time: Stop leaves it
    Frames(1);
    EXPECT_NE(Node::Find("late"), nullptr);
    // The effect goes away together with the node of its player, which is the one thing in this
    // test that clears it.
    Destroy(play->node());
    Frames(2);
    EXPECT_EQ(Node::Find("late"), nullptr);
}

TEST_F(SkillDisplayTest, ReplayingRemovesTheEffectsOfThePreviousShowButNotItsPendingSteps) {
    SkillConfigDataPlay* play = MakeCharacter();
    auto first = SkillDisplayConfigData::GetNew();
    first->EffectActionSkillData = {Effect("a", 0, false, 0), Effect("b", 1.0f, false, 0)};
    play->PlaySkillData(first, nullptr);
    auto second = SkillDisplayConfigData::GetNew();
    second->EffectActionSkillData = {Effect("c", 0, false, 0)};
    // The replay removes "a", which was already spawned. "b" is only a waiting step at this point
    // and is not cancelled.
    play->PlaySkillData(second, nullptr);
    Frames(1);
    EXPECT_EQ(Node::Find("a"), nullptr);
    EXPECT_NE(Node::Find("c"), nullptr);
    // 1.3 s have passed since both shows were started, so the spawn of "b" at 1 s has run and its
    // node stands beside "c". Callers can't rely on a replay to leave only the new effects.
    Frames(12);  // the first show's waiting spawn still runs
    EXPECT_NE(Node::Find("b"), nullptr);
}
