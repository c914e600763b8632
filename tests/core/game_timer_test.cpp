/*
 * Checks when named timers fire, with what values, and how the timer list behaves when it changes
 * during a step. The fixture sets the fixed step to 20 ms and runs frames of that same length, so
 * each frame advances the timers by one step. Intervals and elapsed times are in milliseconds,
 * while the runtime's own times are in seconds. Registering switches the timer component on, and
 * removing the last timer switches it off, except through CleanUpData.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "core/GameTimer.h"
#include "engine/Runtime.h"

namespace {

struct Firing {
    std::string param;
    int count;
    float elapsed;
};

class GameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Runtime::Reset();
        engine::Runtime::Get().time.fixedDeltaTime = 0.02f;
        timer = GameTimer::Instance();
        engine::Runtime::Get().Frame(0.f);  // first-frame step; fixed steps run from now on
    }
    // The returned callback keeps a reference to the vector, which must live as long as the timer
    // can fire. The parameter has to hold a std::string; any other content makes any_cast throw
    // inside the callback.
    TimerItem::Callback Recorder(std::vector<Firing>& out) {
        return [&out](const std::any& p, int count, float elapsed) {
            out.push_back({std::any_cast<std::string>(p), count, elapsed});
        };
    }
    // Frames of exactly one fixed step each.
    void Steps(int n) { engine::Runtime::Get().RunFrames(n, 0.02f); }

    GameTimer* timer = nullptr;
};

TEST_F(GameTimerTest, InvokeAtFirstThenRepeatsAndRemovesItself) {
    std::vector<Firing> got;
    ASSERT_TRUE(timer->Register("t", 100.f, 3, true, std::string("p"), Recorder(got)));
    // The immediate call happens inside Register, with count 0 and no elapsed time, and doesn't
    // use up a repeat. Three repeats therefore give four calls in all.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].count, 0);
    EXPECT_EQ(got[0].elapsed, 0.f);
    // 20 steps are 400 ms, enough for three intervals of 100 ms even if rounding delays each by
    // one step.
    Steps(20);
    ASSERT_EQ(got.size(), 4u);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(got[size_t(i)].param, "p");
        EXPECT_EQ(got[size_t(i)].count, i);
        EXPECT_GE(got[size_t(i)].elapsed, 100.f);
    }
    EXPECT_FALSE(timer->Contains("t"));
    EXPECT_FALSE(timer->enabled());  // the last timer went: the component stops
}

TEST_F(GameTimerTest, ThirtyMsOnTwentyMsStepFiresEverySecondStepWithForty) {
    std::vector<Firing> got;
    timer->Register("t", 30.f, 0, false, std::string("x"), Recorder(got));
    // After one step 20 ms have gathered, less than 30, so nothing fires. The second step makes 40
    // ms, and the callback gets that real time, not the interval.
    Steps(1);
    EXPECT_TRUE(got.empty());
    Steps(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].elapsed, 40.f, 1e-3);
    // The extra 10 ms are not carried over. If they were, the next firing would need just one more
    // step (10 + 20 = 30); instead the firings come at steps 2, 4 and 6.
    Steps(4);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].count, 3);
    EXPECT_NEAR(got[2].elapsed, 40.f, 1e-3);
    // Repeat count 0 keeps going until it is unregistered.
    Steps(100);
    // 106 steps at one firing for every two give 53.
    EXPECT_EQ(got.size(), 53u);
    timer->UnRegister("t");
    Steps(10);
    EXPECT_EQ(got.size(), 53u);
}

TEST_F(GameTimerTest, RegisterTwiceSecondFailsButStillInvokesAtFirst) {
    std::vector<Firing> first, second;
    EXPECT_TRUE(timer->Register("same", 50.f, 0, true, std::string("a"), Recorder(first)));
    // A false result doesn't mean that the callback wasn't called: the immediate call comes even
    // when the name is taken. The rejected timer is not stored, so its 10 ms interval never
    // applies.
    EXPECT_FALSE(timer->Register("same", 10.f, 0, true, std::string("b"), Recorder(second)));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].param, "b");
    // The first timer is unchanged.
    auto item = timer->TryGetTimerItem("same");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Interval(), 50.f);
    EXPECT_EQ(std::any_cast<std::string>(item->Param()), "a");
    EXPECT_FALSE(timer->Register("", 10.f, 0, true, std::string("c"), Recorder(second)));
    EXPECT_EQ(second.size(), 1u);  // an empty name is refused before anything is called
}

TEST_F(GameTimerTest, NoFixedStepsAtTimeScaleZero) {
    std::vector<Firing> got;
    timer->Register("t", 20.f, 0, false, std::string("x"), Recorder(got));
    // At time scale 0 no fixed steps run, and the time that passes is not saved up: back at scale
    // 1, one step gives one firing, not eleven.
    engine::Runtime::Get().time.timeScale = 0.f;
    Steps(10);
    EXPECT_TRUE(got.empty());
    engine::Runtime::Get().time.timeScale = 1.f;
    Steps(1);
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(GameTimerTest, OrderAndRemovalDuringTheWalk) {
    std::vector<std::string> order;
    // Each callback holds its own copy of the tag, so it stays valid after log returns.
    auto log = [&order](std::string tag) {
        return [&order, tag](const std::any&, int, float) { order.push_back(tag); };
    };
    timer->Register("a", 20.f, 1, false, {}, log("a"));  // ends after one firing
    timer->Register("b", 20.f, 0, false, {}, log("b"));
    timer->Register("c", 20.f, 0, false, {}, [&](const std::any&, int, float) {
        order.push_back("c");
        timer->UnRegister("c");                                  // removes itself...
        timer->Register("d", 20.f, 0, false, {}, log("d"));      // ...and adds one in its place
    });
    Steps(1);
    // "a" ended and "b" moved into its place without being skipped. "d" took the place the walk
    // had already passed, so it is first stepped in the next fixed step.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    // Names follow the order of the list, which is also the order in which the timers are stepped.
    EXPECT_EQ(timer->Names(), (std::vector<std::string>{"b", "d"}));
    order.clear();
    Steps(1);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "d"}));
}

TEST_F(GameTimerTest, ErrorInCallbackEndsTheWalkForThatStep) {
    std::vector<std::string> order;
    timer->Register("bad", 20.f, 0, false, {}, [&](const std::any&, int, float) {
        order.push_back("bad");
        throw std::runtime_error("boom");
    });
    timer->Register("good", 20.f, 0, false, {}, [&](const std::any&, int, float) { order.push_back("good"); });
    // The exception neither leaves RunFrames nor removes the timer, so "bad" fires again in the
    // second step. "good" comes after it in the list and isn't reached in either step, so it
    // gathers no time at all.
    Steps(2);
    EXPECT_EQ(order, (std::vector<std::string>{"bad", "bad"}));
    EXPECT_EQ(timer->TryGetTimerItem("good")->TimeElapse(), 0.f);
}

TEST_F(GameTimerTest, CleanUpKeepsComponentEnabledUnregisterLastDisables) {
    timer->Register("a", 20.f, 0, false, {}, nullptr);
    // Clearing drops the timers but leaves the component on, unlike removing the last timer by
    // name.
    timer->CleanUpData();
    EXPECT_FALSE(timer->Contains("a"));
    EXPECT_TRUE(timer->enabled());
    timer->Register("b", 20.f, 0, false, {}, nullptr);
    // An unknown or empty name is ignored. "b" is still registered, so the component must stay
    // enabled.
    timer->UnRegister("nope");
    timer->UnRegister("");
    EXPECT_TRUE(timer->enabled());
    timer->UnRegister("b");
    EXPECT_FALSE(timer->enabled());
    // Registering the first timer again switches it back on.
    std::vector<Firing> got;
    timer->Register("c", 20.f, 0, false, std::string("z"), Recorder(got));
    EXPECT_TRUE(timer->enabled());
    Steps(1);
    EXPECT_EQ(got.size(), 1u);
}

} // namespace
