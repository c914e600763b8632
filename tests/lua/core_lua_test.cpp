// The core services as scripts use them.
#include <thread>

#include "LuaHostFixture.h"
#include "core/CoroutinetTool.h"
#include "core/GamePause.h"
#include "core/ProcessOnMainThread.h"

using luabind::LuaError;

TEST_F(LuaHost, GameTimerCallsScriptsWithParamCountAndElapsed) {
    Run(R"(
        Got = {}
        local t = GameTimer.Instance
        ok1 = t:Register('tick', 30, 2, true, { tag = 'p' }, function(p, count, elapsed)
          Got[#Got + 1] = p.tag .. ':' .. math.type(count) .. count .. ':' .. math.type(elapsed) .. elapsed
        end)
        ok2 = t:Register('tick', 30, 2, true, { tag = 'q' }, function(p) Got[#Got + 1] = 'second ' .. p.tag end)
    )");
    // Results are left in globals because each Eval runs as a separate chunk and cannot see the
    // locals of an earlier one.
    EXPECT_TRUE(Eval<bool>("ok1"));
    // The name is already taken, so the second registration is refused. Its callback still runs
    // once, as the 'second q' below shows, but gets no counted ticks.
    EXPECT_FALSE(Eval<bool>("ok2"));
    Frame(0.f);  // the timer's first-frame step
    engine::Runtime::Get().RunFrames(4, 0.02f);
    // With 20 ms frames a 30 ms interval is first passed at 40 ms, so four frames give two ticks,
    // each reporting 40.0. The elapsed time starts again from zero after a tick; the extra 10 ms
    // is not carried over.
    EXPECT_EQ(Eval<std::string>("table.concat(Got, ' | ')"),
              "p:integer0:integer0 | second q | p:integer1:float40.0 | p:integer2:float40.0");
    // The repeat count of 2 is used up, and the timer has removed itself.
    EXPECT_FALSE(Eval<bool>("GameTimer.Instance:Contains('tick')"));
    Run("GameTimer.Instance:Register('slow', 1000, 0, false, nil, function() end)");
    EXPECT_EQ(Eval<std::string>("GameTimer.Instance:TryGetTimerItem('slow').Name"), "slow");
    // Scripts get the live item, not a copy: 999 plus one 20 ms frame passes the 1000 ms interval
    // and gives the tick checked below.
    Run("GameTimer.Instance:TryGetTimerItem('slow').TimeElapse = 999");
    Frame(0.02f);
    EXPECT_EQ(Eval<int>("GameTimer.Instance:TryGetTimerItem('slow').CurrCount"), 1);
    EXPECT_EQ(Eval<std::string>("tostring(GameTimer.Instance:TryGetTimerItem('none'))"), "nil");
}

TEST_F(LuaHost, MainThreadQueueTreatsTheSameScriptFunctionAsOneCallback) {
    Run(R"(
        Runs = 0
        function Work() Runs = Runs + 1 end
        local q = ProcessOnMainThread.Instance
        q:AddCallBack(Work)
        q:AddCallBack(Work)
        q:AddCallBack(function() Runs = Runs + 10 end)
        q:AddCallBack(nil)
    )");
    auto work = Env().Get<CompleteDelegate>("Work");
    // Wrapped again on another thread: still the same callback.
    std::thread([&] { ProcessOnMainThread::Instance()->AddCallBack(work); }).join();
    Frame();
    // Work counts once for 1 and the anonymous function adds 10, while nil is ignored. Had each
    // Work been queued separately, the total would be 13.
    EXPECT_EQ(Eval<int>("Runs"), 11);
    // Clearing IsRun stops the draining but not the adding, so Work waits until the flag is set
    // again.
    Run("ProcessOnMainThread.Instance.IsRun = false ProcessOnMainThread.Instance:AddCallBack(Work)");
    Frame();
    EXPECT_EQ(Eval<int>("Runs"), 11);
    Run("ProcessOnMainThread.Instance.IsRun = true");
    Frame();
    // Duplicates are merged only while waiting: Work has run before and can be queued again.
    EXPECT_EQ(Eval<int>("Runs"), 12);
    // A Lua error in a queued callback ends the pass; the rest waits for the next frame.
    Run(R"(
        local q = ProcessOnMainThread.Instance
        q:AddCallBack(function() error('queued failure') end)
        q:AddCallBack(Work)
    )");
    Frame();
    EXPECT_EQ(Eval<int>("Runs"), 12);
    EXPECT_TRUE(engine::Log::HistoryContains("queued failure"));
    Frame();
    // Work now gets its turn, which also shows that the failed callback was taken off the queue;
    // run again, it would have ended this pass too.
    EXPECT_EQ(Eval<int>("Runs"), 13);
}

TEST_F(LuaHost, StartCoroutineBeforeTheSharedToolExistsFails) {
    try {
        // Adding the component to some other node does not create the shared tool; this script
        // never touches CoroutinetTool.Instance, so the start has to fail.
        Run("SceneNode('Other'):AddComponent('CoroutinetTool'):LuaStartCoroutine(function() end, {}, 0)");
        ADD_FAILURE();
    } catch (const LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("shared tool does not exist"), std::string::npos) << e.what();
    }
}

TEST_F(LuaHost, StartCoroutineOnTheSharedTool) {
    Run(R"(
        Seen = {}
        local tool = CoroutinetTool.Instance
        tool:LuaStartCoroutine(function(t) Seen[#Seen + 1] = t.name end, { name = 'zero' }, 0)
        tool:LuaStartCoroutine(function(t) Seen[#Seen + 1] = t.name end, { name = 'later' }, 0.05)
    )");
    // Even a delay of 0 does not call the function inside LuaStartCoroutine; it waits for the next
    // frame.
    EXPECT_EQ(Eval<int>("#Seen"), 0);
    Frame();
    EXPECT_EQ(Eval<std::string>("table.concat(Seen, ',')"), "zero");
    // Together with the frame above this makes 0.06 s, past the 0.05 s delay.
    engine::Runtime::Get().RunFrames(2, 0.02f);
    EXPECT_EQ(Eval<std::string>("table.concat(Seen, ',')"), "zero,later");
}

TEST_F(LuaHost, CountdownsAndPauseCallbacksFromScripts) {
    Run(R"(
        Events = {}
        node = SceneNode('Anim')
        TimerBehaviour.SetTimer(node, 0, function() Events[#Events + 1] = 'countdown' end)
        local p = GamePause.Get()
        p.onPause = function() Events[#Events + 1] = 'pause' end
        p.onResume = function() Events[#Events + 1] = 'resume' end
        delay = SceneNode('Delayed'):AddComponent('Delay')
    )");
    Frame();
    // No frame runs between these calls and the check, so the script callbacks are invoked
    // directly inside ApplicationPaused.
    Zentrik::Game::GamePause::ApplicationPaused(true);
    Zentrik::Game::GamePause::ApplicationPaused(false);
    EXPECT_EQ(Eval<std::string>("table.concat(Events, ',')"), "countdown,pause,resume");
    EXPECT_NEAR(Eval<double>("delay.delayTime"), 1.0, 1e-6);
}

TEST_F(LuaHost, RandomRangeByArgumentKind) {
    // Integer arguments exclude the upper bound, so Range(0, 2) gives only 0 or 1. The loop sits
    // in a function called on the spot because Eval puts "return" in front and needs an
    // expression.
    EXPECT_TRUE(Eval<bool>("(function() for i = 1, 100 do local v = Random.Range(0, 2) "
                           "if math.type(v) ~= 'integer' or v < 0 or v > 1 then return false end end return true end)()"));
    // Float arguments select the float form, where a result equal to the upper bound is accepted.
    EXPECT_TRUE(Eval<bool>("(function() for i = 1, 100 do local v = Random.Range(1.0, 2.0) "
                           "if math.type(v) ~= 'float' or v < 1 or v > 2 then return false end end return true end)()"));
    // Equal bounds return that value, although the upper bound is otherwise excluded.
    EXPECT_EQ(Eval<int>("Random.Range(5, 5)"), 5);
    Run("Random.InitState(3) A = Random.value Random.InitState(3) B = Random.value");
    EXPECT_TRUE(Eval<bool>("A == B"));
    EXPECT_THROW(Run("Random.Range('x', 1)"), LuaError);
}
