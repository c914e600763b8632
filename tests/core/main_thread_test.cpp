/*
 * Drives queued callbacks, coroutines, delays, pause notices and countdowns by stepping frames by
 * hand and comparing a shared log of strings with the expected order. The fixture resets the
 * runtime, fetches the queue and runs one frame before each test body, so first-frame work is
 * already over. Delays are measured in the dt given to Frame, so no test sleeps to let time pass.
 * Callbacks write to the log on the thread that runs the frames, even when another thread queued
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/CoroutinetTool.h"
#include "core/Delay.h"
#include "core/GamePause.h"
#include "core/ProcessOnMainThread.h"
#include "core/TimerBehaviour.h"
#include "engine/HostError.h"
#include "engine/Runtime.h"
#include "engine/Template.h"

#include <nlohmann/json.hpp>

namespace {

// Two methods on one object let the tests show that bound callbacks are compared by method as well
// as by object.
struct Target {
    std::vector<std::string>* log;
    void Ping() { log->push_back("ping"); }
    void Pong() { log->push_back("pong"); }
};

class MainThread : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset comes before the queue is fetched, so the pointer is not one left over from an
        // earlier test.
        engine::Runtime::Reset();
        queue = ProcessOnMainThread::Instance();
        Frame();  // first-frame step
    }
    void Frame(float dt = 0.02f) { engine::Runtime::Get().Frame(dt); }
    // The callback holds the fixture's this and its own copy of the text, so it must not run after
    // the fixture is gone. Two calls with the same text give two unequal callbacks.
    CompleteDelegate Say(std::string s) {
        return [this, s] { log.push_back(s); };
    }
    ProcessOnMainThread* queue = nullptr;
    std::vector<std::string> log;
};

TEST_F(MainThread, EqualCallbacksQueuedOnceOthersInOrder) {
    Target t{&log};
    auto ping = CompleteDelegate::Bind(&t, &Target::Ping);
    queue->AddCallBack(ping);
    queue->AddCallBack(CompleteDelegate::Bind(&t, &Target::Ping));  // equal: same method, same object
    queue->AddCallBack(CompleteDelegate::Bind(&t, &Target::Pong));
    auto lambda = Say("a");
    queue->AddCallBack(lambda);
    queue->AddCallBack(lambda);     // the same callback object
    queue->AddCallBack(Say("a"));   // a new capturing callback equals only itself
    queue->AddCallBack(CompleteDelegate());  // none: nothing
    // Seven calls were made; the second ping, the repeated lambda object and the empty delegate
    // add nothing, which leaves 7 - 3 = 4.
    EXPECT_EQ(queue->PendingCount(), 4u);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"ping", "pong", "a", "a"}));
    // Once run, the same callback may be queued again.
    queue->AddCallBack(ping);
    Frame();
    EXPECT_EQ(log.back(), "ping");
    EXPECT_EQ(queue->PendingCount(), 0u);
}

TEST_F(MainThread, CallbackQueuedDuringPassRunsInSamePass) {
    queue->AddCallBack([this] {
        log.push_back("first");
        // AddCallBack is entered while a callback is running, so a pass must not hold a
        // non-recursive lock around the call that AddCallBack needs too.
        queue->AddCallBack(Say("added"));
    });
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
}

TEST_F(MainThread, IsRunFalseStopsAfterCallbackAndNothingIsLost) {
    queue->AddCallBack(Say("1"));
    queue->AddCallBack([this] {
        log.push_back("stop");
        // The flag takes effect once the current callback returns. "3" is already queued and stays
        // there, and "4" joins behind it while the queue is stopped, which gives the order 1,
        // stop, 3, 4 after the flag is set again.
        queue->IsRun = false;
    });
    queue->AddCallBack(Say("3"));
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"1", "stop"}));
    queue->AddCallBack(Say("4"));
    Frame();
    Frame();
    EXPECT_EQ(log.size(), 2u);
    queue->IsRun = true;
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"1", "stop", "3", "4"}));
}

TEST_F(MainThread, ErrorEndsPassAndLeavesTheRestQueued) {
    queue->AddCallBack(Say("1"));
    // The unary plus turns the captureless lambda into a plain function pointer.
    queue->AddCallBack(+[] { throw engine::HostError("boom"); });
    queue->AddCallBack(Say("3"));
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"1"}));
    // Of three callbacks one ran and the one that threw was removed as well, so only "3" waits.
    // The error does not leave Frame, or the test would end there.
    EXPECT_EQ(queue->PendingCount(), 1u);
    // The lock was released: another thread can still queue.
    std::thread([this] { queue->AddCallBack(Say("4")); }).join();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"1", "3", "4"}));
}

TEST_F(MainThread, QueuesFromSeveralThreadsKeepEachThreadsOrder) {
    constexpr int kThreads = 4, kPerThread = 500;
    // One list per producing thread. The callbacks that write to the lists and the loop that reads
    // them both run on the main thread, so the lists need no lock.
    std::vector<std::vector<int>> seen(kThreads);
    // Holds the threads back until all of them exist, so that their calls to AddCallBack overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            // Each pass of the loop makes a new capturing callback, which equals only itself, so
            // none of the 4 * 500 = 2000 is dropped as a duplicate. The indices are captured by
            // value because the loop moves on before the callback runs.
            for (int i = 0; i < kPerThread; ++i) queue->AddCallBack([&seen, t, i] { seen[size_t(t)].push_back(i); });
        });
    go = true;
    // Frames run on this (main) thread while the others queue.
    while (true) {
        Frame();
        bool all = true;
        for (auto& s : seen) all = all && s.size() == kPerThread;
        if (all) break;
        std::this_thread::yield();
        // The cap turns a lost callback into a failed size check further down instead of an
        // endless loop.
        if (engine::Runtime::Get().frameCount() > 1000000) break;
    }
    // The threads use local variables by reference, so they must be joined before the test
    // returns.
    for (auto& th : threads) th.join();
    Frame();
    for (int t = 0; t < kThreads; ++t) {
        // Checked with ASSERT because the loop below indexes up to kPerThread and would read past
        // the end of a shorter list.
        ASSERT_EQ(seen[size_t(t)].size(), size_t(kPerThread));
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[size_t(t)][size_t(i)], i);
    }
}

TEST_F(MainThread, TwoCallbacksFromAnotherThreadRunNextFrameInOrder) {
    std::thread([this] {
        queue->AddCallBack(Say("x"));
        queue->AddCallBack(Say("y"));
    }).join();
    // The other thread has finished by now, so an empty log shows that AddCallBack only queues and
    // does not run the callback on the calling thread.
    EXPECT_TRUE(log.empty());
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"x", "y"}));
}

// ---- CoroutinetTool ------------------------------------------------------------------------

TEST_F(MainThread, StartCoroutineNeedsTheSharedTool) {
    engine::Node* other = engine::Node::Create("Other");
    auto* local = other->AddComponent<CoroutinetTool>();
    // Attaching a component by hand does not make it the shared tool. Until Instance() has been
    // called after the reset there is none, and the start fails even though this component exists.
    EXPECT_THROW(local->LuaStartCoroutine([] {}, 0.f), engine::HostError);
    CoroutinetTool* shared = CoroutinetTool::Instance();
    EXPECT_EQ(CoroutinetTool::Instance(), shared);
    EXPECT_TRUE(shared->node()->IsKeptAcrossScenes());
    // Called on another component, it still runs on the shared one: deactivating the other node
    // does not stop it.
    local->LuaStartCoroutine(Say("late"), 0.f);
    other->SetActive(false);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"late"}));
}

TEST_F(MainThread, StartCoroutineZeroIsNextFrameAndDelaysCount) {
    CoroutinetTool* tool = CoroutinetTool::Instance();
    tool->LuaStartCoroutine(Say("zero"), 0.f);
    tool->LuaStartCoroutine(Say("half"), 0.5f);
    tool->LuaStartCoroutine(Say("half2"), 0.5f);  // does not cancel the first
    EXPECT_TRUE(log.empty());
    Frame(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"zero"}));
    // One frame has already passed, so these three bring the total to 0.4 s, short of 0.5. The
    // next frame reaches 0.5 and both half-second calls run, in the order they were started.
    engine::Runtime::Get().RunFrames(3, 0.1f);
    EXPECT_EQ(log.size(), 1u);
    Frame(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"zero", "half", "half2"}));
    // Scene changes do not stop them.
    tool->LuaStartCoroutine(Say("after scene"), 0.1f);
    engine::Runtime::Get().ReplaceActiveScene("Next");
    engine::Runtime::Get().RunFrames(2, 0.1f);
    EXPECT_EQ(log.back(), "after scene");
}

TEST_F(MainThread, StartCoroutineDropsTheCallAfterRunning) {
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> weak = token;
    CoroutinetTool::Instance()->LuaStartCoroutine([token] {}, 0.f);
    // After this the stored callback holds the only owning copy of the token, so the weak pointer
    // expires exactly when the callback is destroyed.
    token.reset();
    EXPECT_FALSE(weak.expired());
    Frame();
    EXPECT_TRUE(weak.expired());
}

// ---- Delay ---------------------------------------------------------------------------------

TEST_F(MainThread, DelayHidesNodeAndChildrenThenShowsThemAgain) {
    engine::Node* n = engine::Node::Create("Hidden");
    engine::Node* child = engine::Node::Create("Child", n);
    auto* d = n->AddComponent<Delay>();
    // Set before the first frame, because that is when the node is hidden and the wait begins.
    d->delayTime = 0.3f;
    EXPECT_TRUE(child->activeInHierarchy());
    Frame(0.1f);  // first frame: hidden before it
    EXPECT_FALSE(n->activeSelf());
    // The child's own flag is not what changes here; it is inactive through its parent and comes
    // back with it.
    EXPECT_FALSE(child->activeInHierarchy());
    // Three frames of 0.1 s have now passed and the node is still hidden. The fourth shows it, so
    // a delayTime of 0.3 ends by 0.4 s of frame time.
    engine::Runtime::Get().RunFrames(2, 0.1f);
    EXPECT_FALSE(n->activeSelf());
    Frame(0.1f);
    EXPECT_TRUE(n->activeSelf());
    EXPECT_TRUE(child->activeInHierarchy());
    // Not hidden again.
    engine::Runtime::Get().RunFrames(5, 0.1f);
    EXPECT_TRUE(n->activeSelf());
}

TEST_F(MainThread, DelayReadsItsTimeFromTemplateFields) {
    engine::Node* n = engine::Node::Create("T");
    // On an inactive node the component's Awake is deferred, so the field can be loaded and read
    // back without the delay starting.
    n->SetActive(false);
    auto* d = n->AddComponent<Delay>();
    d->Deserialize(nlohmann::json{{"delayTime", 2.5}}, engine::TemplateContext(n));
    EXPECT_FLOAT_EQ(d->delayTime, 2.5f);
    nlohmann::json out;
    d->Serialize(out, n);
    EXPECT_FLOAT_EQ(out["delayTime"].get<float>(), 2.5f);
}

// ---- GamePause -----------------------------------------------------------------------------

TEST_F(MainThread, GamePauseFindsOrMakesItsNodeAndForwardsNotices) {
    using Zentrik::Game::GamePause;
    GamePause* p = GamePause::Get();
    EXPECT_EQ(p->node()->GetName(), "GamePause");
    EXPECT_TRUE(p->node()->IsKeptAcrossScenes());
    EXPECT_EQ(GamePause::Get(), p);
    // The handlers are set on the component while the notices arrive through a static function,
    // which has to find this same component.
    p->onPause = Say("pause");
    GamePause::ApplicationPaused(false);  // no onResume: nothing
    GamePause::ApplicationPaused(true);
    p->onResume = Say("resume");
    GamePause::ApplicationPaused(false);
    EXPECT_EQ(log, (std::vector<std::string>{"pause", "resume"}));
    // A node of that name without the component gets one.
    engine::Runtime::Reset();
    engine::Node* n = engine::Node::Create("GamePause");
    GamePause* q = GamePause::Get();
    EXPECT_EQ(q->node(), n);
}

// ---- TimerBehaviour ------------------------------------------------------------------------

TEST_F(MainThread, CountdownsFireOnceZeroOnNextFrame) {
    engine::Node* n = engine::Node::Create("Anim");
    EXPECT_EQ(TimerBehaviour::SetTimer(nullptr, 0.f, Say("x")), nullptr);
    TimerBehaviour* t = TimerBehaviour::SetTimer(n, 0.f, Say("zero"));
    // Frames of 0.1 s bring the elapsed time to 0.1, 0.2 and 0.3, so a countdown of 0.25 fires on
    // the third frame and not on the second.
    EXPECT_EQ(TimerBehaviour::SetTimer(n, 0.25f, Say("quarter")), t);  // one component per node
    EXPECT_TRUE(log.empty());
    Frame(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"zero"}));
    Frame(0.1f);
    EXPECT_EQ(log.size(), 1u);
    Frame(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"zero", "quarter"}));
    // Countdowns that have fired are removed from the component, while the component itself stays
    // on the node.
    EXPECT_EQ(t->CountdownCount(), 0u);
    engine::Runtime::Get().RunFrames(5, 0.1f);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(MainThread, DisablingNodeDropsCountdownsForGood) {
    engine::Node* n = engine::Node::Create("Anim");
    TimerBehaviour::SetTimer(n, 0.1f, Say("never"));
    // No frame runs between the two calls, so the countdown is dropped by the deactivation itself
    // and reactivating does not bring it back. Five frames of 0.1 s would otherwise have been
    // ample for it to fire.
    n->SetActive(false);
    n->SetActive(true);
    engine::Runtime::Get().RunFrames(5, 0.1f);
    EXPECT_TRUE(log.empty());
    TimerBehaviour::SetTimer(n, 0.1f, Say("never either"));
    TimerBehaviour::StopTimer(n);
    // A null node is accepted and does nothing, in keeping with SetTimer, which returns null for
    // one.
    TimerBehaviour::StopTimer(nullptr);
    engine::Runtime::Get().RunFrames(5, 0.1f);
    EXPECT_TRUE(log.empty());
}

TEST_F(MainThread, CountdownCallbackStoppingItsOwnNodeEndsTheWalk) {
    engine::Node* n = engine::Node::Create("Anim");
    TimerBehaviour::SetTimer(n, 0.f, Say("dropped"));  // walked last
    // Countdowns are walked from the newest to the oldest, so this one runs before the one added
    // above it.
    TimerBehaviour::SetTimer(n, 0.f, [this, n] {
        log.push_back("stopper");
        TimerBehaviour::StopTimer(n);
        // Added while the walk is under way, so it waits for the next frame even with a delay of
        // zero. This differs from ProcessOnMainThread, where a callback added during a pass runs
        // in that pass.
        TimerBehaviour::SetTimer(n, 0.f, Say("re-added"));
    });
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"stopper"}));
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"stopper", "re-added"}));
}

} // namespace
