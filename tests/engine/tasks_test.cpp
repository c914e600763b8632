/*
 * Starts coroutine tasks on a component, advances the runtime by hand one frame at a time, and
 * reads from a shared log when each task resumed or was ended. The fixture builds a fresh runtime,
 * an empty log and one node with a Host for each test. Tests that loop over cases call SetUp
 * again, so frame counts and the log start over for each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/FrameTask.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

using namespace engine;

namespace {
struct Host : Component {};
std::vector<std::string> gLog;

// Logs the frame number after each resume. The last resume also runs on to "end", so Steps(2)
// finishes within frame 2 and needs no third frame.
FrameTask Steps(int frames) {
    gLog.push_back("begin");
    for (int i = 0; i < frames; ++i) {
        co_await NextFrame{};
        gLog.push_back("frame" + std::to_string(Runtime::Get().time.frameCount));
    }
    gLog.push_back("end");
}

// Logs only after the wait, so the single entry names the frame in which the task resumed.
FrameTask Timed(float s, bool real) {
    if (real) co_await WaitRealSeconds{s};
    else co_await WaitSeconds{s};
    gLog.push_back("after" + std::to_string(Runtime::Get().time.frameCount));
}

FrameTask Inner() {
    co_await NextFrame{};
    gLog.push_back("inner");
}
// Awaiting a task suspends this one until Inner has finished, hence "inner" is logged before
// "outer".
FrameTask Outer() {
    co_await Inner();
    gLog.push_back("outer");
}

class Tasks : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Reset();
        gLog.clear();
        node = Node::Create("host");
        host = node->AddComponent<Host>();
    }
    // Both pointers are set by SetUp and replaced on each call; the fixture never deletes them.
    Node* node;
    Host* host;
};
} // namespace

TEST_F(Tasks, FirstStepRunsInsideStartAndNextFrameResumesOncePerFrame) {
    auto h = host->StartTask(Steps(2));
    // StartTask runs the body up to its first suspension before it returns, so "begin" is there
    // without a frame.
    EXPECT_EQ(gLog, (std::vector<std::string>{"begin"}));
    Runtime::Get().Frame(0.1f);
    Runtime::Get().Frame(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"begin", "frame1", "frame2", "end"}));
    EXPECT_TRUE(h.IsDone());
}

TEST_F(Tasks, GameSecondsFollowTimeScaleRealSecondsDoNot) {
    struct Case { bool real; float scale; int resumeFrame; };
    // A wait of 0.3 s takes 3 frames of 0.1 s. At scale 0.5 a frame adds only 0.05 game seconds,
    // so 6 are needed, while the real-time wait stays at 3 even at scale 0.
    for (Case k : {Case{false, 1.f, 3}, Case{false, 0.5f, 6}, Case{true, 0.5f, 3}, Case{true, 0.f, 3}}) {
        SetUp();
        Runtime::Get().time.timeScale = k.scale;
        host->StartTask(Timed(0.3f, k.real));
        for (int i = 0; i < 8; ++i) Runtime::Get().Frame(0.1f);
        ASSERT_EQ(gLog.size(), 1u);
        EXPECT_EQ(gLog[0], "after" + std::to_string(k.resumeFrame)) << "real " << k.real << " scale " << k.scale;
    }
}

TEST_F(Tasks, WaitUntilAndAwaitingAnotherTask) {
    bool flag = false;
    // The coroutine reaches its captures through this lambda object, so the lambda is kept in a
    // named local that outlives the task.
    auto waiting = [&]() -> FrameTask {
        co_await WaitUntil{[&] { return flag; }};
        gLog.push_back("flag");
    };
    host->StartTask(waiting());
    Runtime::Get().Frame(0.1f);
    EXPECT_TRUE(gLog.empty());
    flag = true;
    Runtime::Get().Frame(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"flag"}));

    gLog.clear();
    host->StartTask(Outer());
    for (int i = 0; i < 4; ++i) Runtime::Get().Frame(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(Tasks, StopOnDeactivationDestructionAndStopAll) {
    for (const char* how : {"deactivate", "destroy", "stopall", "ancestor"}) {
        SetUp();
        Node* parent = Node::Create("parent");
        node->SetParent(parent);
        auto h = host->StartTask(Steps(5));
        Runtime::Get().Frame(0.1f);
        std::string w = how;
        if (w == "deactivate") node->SetActive(false);
        else if (w == "destroy") Destroy(node);
        else if (w == "stopall") host->StopAllTasks();
        else parent->SetActive(false);
        // Four steps of Steps(5) are left at this point, so six frames would reach "end" if the
        // task were still running.
        for (int i = 0; i < 6; ++i) Runtime::Get().Frame(0.1f);
        EXPECT_TRUE(h.IsDone()) << how;
        // Destruction takes effect at the end of the frame, so that frame's step still runs.
        std::vector<std::string> expected{"begin", "frame1"};
        if (w == "destroy") expected.push_back("frame2");
        EXPECT_EQ(gLog, expected) << how;
    }
}

// Both entries come from one frame, so their order shows that the end-of-frame resume follows
// Update.
TEST_F(Tasks, EndOfFrameRunsAfterPerFrameSteps) {
    struct Late : Component {
        void Update() override { gLog.push_back("update"); }
    };
    node->AddComponent<Late>();
    auto eof = []() -> FrameTask {
        co_await EndOfFrame{};
        gLog.push_back("eof");
    };
    host->StartTask(eof());
    Runtime::Get().Frame(0.1f);
    EXPECT_EQ(gLog, (std::vector<std::string>{"update", "eof"}));
}

TEST_F(Tasks, TaskThatDeactivatesItsOwnNodeEndsCleanly) {
    // The node comes in as a parameter, which is copied into the coroutine's own state, and not as
    // a capture.
    auto self = [](Node* n) -> FrameTask {
        co_await NextFrame{};
        n->SetActive(false);
        gLog.push_back("after-deactivate");  // still runs to the next suspension
        co_await NextFrame{};
        gLog.push_back("never");
    };
    auto h = host->StartTask(self(node));
    Runtime::Get().Frame(0.1f);
    Runtime::Get().Frame(0.1f);
    EXPECT_TRUE(h.IsDone());
    EXPECT_EQ(gLog, (std::vector<std::string>{"after-deactivate"}));
    EXPECT_EQ(Runtime::Get().TaskCount(), 0u);
}

TEST_F(Tasks, InvokeCallsAfterDelayAndCancels) {
    int calls = 0;
    host->Invoke([&] { ++calls; }, 0.25f);
    host->Invoke([&] { calls += 10; }, 0.25f);
    // Drops both pending calls but not the one made afterwards. Were they kept, calls would end at
    // 12 instead of 1.
    host->CancelInvokes();
    host->Invoke([&] { ++calls; }, 0.25f);
    for (int i = 0; i < 5; ++i) Runtime::Get().Frame(0.1f);
    EXPECT_EQ(calls, 1);
}
