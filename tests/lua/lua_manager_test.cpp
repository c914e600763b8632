/*
 * Checks the manager that owns the Lua environment, from creation and module loading to closing
 * and replacement, together with the helpers that scripts reach through it. Calling Lua() yields
 * the manager, and Env() the environment behind it; values then cross the border in both
 * directions through Run, Eval, typed calls and globals. Frames drive the timed parts: the back
 * key, the maintenance tick, destruction and a close requested from a script. Tests of the tick
 * set the frame length limit first and count game seconds exactly, so an extra Frame call would
 * change their results.
 */
#include <thread>

#include "LuaHostFixture.h"
#include "bundles/AssetBundleLoad.h"
#include "engine/Asset.h"
#include "engine/Node.h"
#include "lua/LuaCommon.h"
#include "lua/LuaDebugTool.h"

using luabind::LuaError;
using luabind::LuaFunction;
using luabind::LuaRef;
using luabind::LuaTable;
using Zentrik::Game::LuaCommon;

// The entry file has to have run by the time Lua() returns, since ScenesType is read straight
// away. The manager's node is also marked to survive scene changes.
TEST_F(LuaHost, CreationRunsEntryFileWithModulesAndHostClasses) {
    LuaManager& m = Lua();
    EXPECT_TRUE(engine::Log::HistoryContains("LuaManagerAwake"));
    EXPECT_EQ(m.node()->GetName(), "LuaManager");
    EXPECT_TRUE(m.node()->IsKeptAcrossScenes());
    EXPECT_EQ(LuaManager::Instance(), &m);
    EXPECT_EQ(Eval<int>("ScenesType.TownScenes"), 2);
    // Native modules open on their first require.
    EXPECT_EQ(Eval<std::string>("package.loaded['rapidjson'] == nil and 'closed' or 'open'"), "closed");
    EXPECT_EQ(Eval<std::string>("require('rapidjson').encode({1, 2})"), "[1,2]");
    EXPECT_EQ(Eval<std::string>("type(require('lpeg').P)"), "function");
    EXPECT_EQ(Eval<std::string>("type(require('protobuf.c'))"), "table");
    // Host classes are globals.
    for (const char* name : {"LuaManager", "LuaCommon", "GameTimer", "ProcessOnMainThread", "SceneNode", "Transform",
                             "Time", "Application", "Debug", "Vector3", "LuaComponent", "ConfigManager"})
        EXPECT_EQ(Eval<std::string>(std::string("type(") + name + ")"), "table") << name;
    // Each read of LuaManager.Instance hands the object to Lua again, and the two results must
    // still compare equal.
    EXPECT_EQ(Eval<std::string>("tostring(LuaManager.Instance == LuaManager.Instance)"), "true");
}

TEST_F(LuaHost, LoaderFindsContentRunsOnceAndRefusesTheRest) {
    // The file counts its own runs. Both require calls return n = 1 and Loads stays 1, because
    // require keeps the first result; a second run would make it 2.
    Write("Game/Counter", "Loads = (Loads or 0) + 1 return { n = Loads }");
    EXPECT_EQ(Eval<int>("require('Game/Counter').n"), 1);
    EXPECT_EQ(Eval<int>("require('Game/Counter').n"), 1);
    EXPECT_EQ(Eval<int>("Loads"), 1);
    // Missing, empty, and names leaving the content folder: logged and not found.
    Write("Game/Empty", "");
    std::filesystem::create_directories(root / "Outside");
    // A real file is placed beside root, so the absolute name in the list points at something that
    // exists. It has to be refused because of where it lies.
    engine::Files::WriteText((root.parent_path() / "escape.lua").string(), "return 1");
    for (const std::string& name : std::vector<std::string>{"Game/Missing", "Game/Empty", "../escape", root.parent_path().string() + "/escape"}) {
        // The history is cleared for each name so that the log check below cannot be met by a
        // message from an earlier round.
        engine::Log::ClearHistory();
        try {
            Run("require('" + name + "')");
            ADD_FAILURE() << name << " was found";
        } catch (const LuaError& e) {
            EXPECT_NE(std::string(e.what()).find("module '" + name + "' not found"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(engine::Log::HistoryContains("Lua文件不存在：" + name)) << name;
    }
    // This file was written outside root, so the test deletes it itself.
    std::filesystem::remove(root.parent_path() / "escape.lua");
}

TEST_F(LuaHost, DoFileDoStringAndValues) {
    Write("Game/Two", "return 1, 'two', { 3 }");
    // All results of the file come back in order, not just the first. The size is asserted before
    // the elements are read by index.
    auto r = Lua().DoFile("Game/Two");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].As<int>(), 1);
    EXPECT_EQ(r[1].As<std::string>(), "two");
    EXPECT_TRUE(r[2].IsTable());
    EXPECT_THROW(Lua().DoFile("Game/None"), engine::HostError);
    try {
        // The second argument names the chunk, and Lua puts that name into the error message along
        // with the text given to error().
        Lua().DoString("error('boom')", "chunkTag");
        ADD_FAILURE();
    } catch (const LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("chunkTag"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("boom"), std::string::npos);
    }
    LuaTable t = Lua().NewLuaTable();
    t.Set("k", 5);
    EXPECT_EQ(t.Get<int>("k"), 5);
    Run("Answer = 42");
    EXPECT_EQ(Lua().GetLuaValue<int>("Answer"), 42);
    // The dotted name is followed table by table. When a step in the middle is absent, as with
    // NOPE, the result is nil instead of an error for indexing nil.
    EXPECT_EQ(LuaCommon::GetLuaValue<int>("MainUIType.LOGIN_UI"), 101);
    EXPECT_TRUE(LuaCommon::GetLuaValue<LuaRef>("MainUIType.NOPE.X").IsNil());
}

TEST_F(LuaHost, HostCallsScriptsWithTypedArgumentsInOrder) {
    // Probe reports each argument's kind and text. math.type tells integer from float and gives
    // nil for other types, where type() takes over. select('#') counts arguments even when some
    // are nil.
    Run(R"(
        function Probe(...)
          local out = {}
          for i = 1, select('#', ...) do
            local v = select(i, ...)
            out[i] = (math.type(v) or type(v)) .. '=' .. tostring(v)
          end
          return table.concat(out, ' '), select('#', ...)
        end)");
    engine::Node* n = engine::Node::Create("Target");
    auto probe = Env().Get<LuaFunction>("Probe");
    // The tuple takes both Lua results, the text and the count. 1.5f is exact in binary, so it
    // prints as 1.5 after widening to a Lua number.
    auto [text, count] = probe.Call<std::tuple<std::string, int>>(int32_t(3), 1.5f, std::string("s"), true, n);
    EXPECT_EQ(count, 5);
    // rfind with position 0 can match only at the start, so this is a prefix test. The text after
    // "userdata=" is left open, apart from the class name checked next.
    EXPECT_EQ(text.rfind("integer=3 float=1.5 string=s boolean=true userdata=", 0), 0u) << text;
    EXPECT_NE(text.find("SceneNode"), std::string::npos) << text;
    // Events go through LuaEventMgr.TriggerEvent as a plain function: the number first.
    Lua().TriggerEvent("GAME_UPDATE_PROGRESS", {0.25f});
    EXPECT_EQ(Eval<int>("#LuaEventMgr.events"), 1);
    // The event name is turned into its number, 7 here, before the call. Had the function been
    // called as a method, the event table would stand in first place. A name without a number
    // raises an error.
    EXPECT_EQ(Eval<int>("LuaEventMgr.events[1][1]"), 7);
    EXPECT_EQ(Eval<double>("LuaEventMgr.events[1][2]"), 0.25);
    EXPECT_THROW(Lua().TriggerEvent("NO_SUCH_EVENT"), LuaError);
}

TEST_F(LuaHost, BackKeyRaisesApplicationExitOncePerPress) {
    Lua();
    Frame();
    // One press is followed by two frames, yet exits is 1, so a press counts in a single frame.
    // The second press shows that the key can raise the event again.
    engine::Runtime::Get().input.PressKey(engine::KeyCode::Escape);
    Frame();
    Frame();
    EXPECT_EQ(Eval<int>("LuaEventMgr.exits"), 1);
    engine::Runtime::Get().input.PressKey(engine::KeyCode::Escape);
    Frame();
    EXPECT_EQ(Eval<int>("LuaEventMgr.exits"), 2);
}

TEST_F(LuaHost, ErrorInExitHandlerSkipsThatFramesTick) {
    Lua();
    // The limit on a frame's time step is raised so that frames of 1 second count in full towards
    // game time.
    engine::Runtime::Get().time.maximumDeltaTime = 1.f;
    Frame();
    Run("function LuaEventMgr.TriggerEventToLastOneTarget() error('no exit') end");
    engine::Runtime::Get().RunFrames(9, 1.0f);  // game time 9.02
    // Ticking by hand empties the queue of dropped references, so the table dropped next is the
    // one entry counted below.
    Env().Tick();
    { LuaTable dropped = Lua().NewLuaTable(); }
    ASSERT_EQ(Env().PendingReleases(), 1u);
    engine::Runtime::Get().input.PressKey(engine::KeyCode::Escape);  // in the frame the tick is due
    // Game time reaches 10.02, past the 10 second interval, but the exit handler fails before the
    // tick is reached and the reference stays pending. The tick is not lost: the next frame, at
    // 10.04, releases it.
    Frame(1.0f);
    EXPECT_EQ(Env().PendingReleases(), 1u);
    EXPECT_TRUE(engine::Log::HistoryContains("no exit"));
    Frame(0.02f);
    EXPECT_EQ(Env().PendingReleases(), 0u);
}

TEST_F(LuaHost, MaintenanceTickEveryTenGameSecondsReleasesDroppedReferences) {
    Lua();
    auto& rt = engine::Runtime::Get();
    rt.time.maximumDeltaTime = 1.f;
    Env().Tick();
    LuaTable held = Lua().NewLuaTable();
    // Dropped on another thread: released by the next tick, not before.
    std::thread([t = std::move(held)]() mutable { t = LuaTable(); }).join();
    EXPECT_EQ(Env().PendingReleases(), 1u);
    // The tick needs more than 10 seconds since the last one. At exactly 10 nothing happens and
    // PreGCTime is still 0; half a second later the difference is 10.5, the tick runs and that
    // time is stored.
    rt.RunFrames(10, 1.0f);  // 10 s of game time: not more than the interval yet
    EXPECT_EQ(Env().PendingReleases(), 1u);
    EXPECT_FLOAT_EQ(Lua().PreGCTime(), 0.f);
    rt.Frame(0.5f);
    EXPECT_EQ(Env().PendingReleases(), 0u);
    EXPECT_FLOAT_EQ(Lua().PreGCTime(), 10.5f);
    // With the time scale at 0 no tick comes; it resumes afterwards.
    { LuaTable again = Lua().NewLuaTable(); }
    rt.time.timeScale = 0.f;
    rt.RunFrames(30, 1.0f);
    EXPECT_EQ(Env().PendingReleases(), 1u);
    rt.time.timeScale = 1.f;
    // The last tick was at 10.5. Ten of these frames lead to 20.5, a difference of exactly 10 and
    // so not enough; the eleventh reaches 21.5 and releases the reference.
    rt.RunFrames(11, 1.0f);
    EXPECT_EQ(Env().PendingReleases(), 0u);
}

TEST_F(LuaHost, DestroyedNodesReachScriptsAsNilAndHeldHandlesFailClearly) {
    engine::Node* n = engine::Node::Create("Doomed");
    Env().Set("held", n);
    Run("function Get(x) return x end");
    auto get = Env().Get<LuaFunction>("Get");
    EXPECT_FALSE(get.Call<LuaRef>(n).IsNil());
    EXPECT_EQ(Eval<std::string>("held.name"), "Doomed");
    // The Ref is taken while the node is alive, since it is what stands for the node once the raw
    // pointer may no longer be used.
    engine::Ref<engine::Node> ref(n);
    engine::Destroy(n);
    Frame();
    n = nullptr;  // gone with the frame; only a handle may be used now
    EXPECT_TRUE(get.Call<LuaRef>(ref).IsNil());  // pushed as nil now
    EXPECT_EQ(Eval<std::string>("tostring(IsAlive(held))"), "false");
    // A handle that Lua already holds cannot turn into nil, so comparing it with nil does not
    // reveal the destruction; IsAlive does. Reading a property through it raises an error naming
    // the class.
    EXPECT_EQ(Eval<std::string>("tostring(held ~= nil)"), "true");
    try {
        Run("local x = held.name");
        ADD_FAILURE();
    } catch (const LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("destroyed SceneNode"), std::string::npos) << e.what();
    }
    // Passing it where the host accepts none counts as none.
    EXPECT_NO_THROW(Run("LuaCommon.DestroyGameObj(held)"));
}

// The rows cover the borders of the range: equal bounds give that bound, and max is excluded, so 3
// to 4 yields 3. Seeds 42 and -42 agree because the sign is dropped, and the smallest int is
// accepted although it has no positive counterpart. The row for seed 99 spans more than an int can
// hold.
TEST_F(LuaHost, RandomNumbersByHandDerivedTable) {
    struct Case {
        int seed, min, max, expected;
    };
    // Worked through the seeding, the four passes and the first draw by hand (and rechecked
    // with a separate implementation); the last column is the first draw's range result.
    const Case cases[] = {
        {0, 0, 100, 92},        {1, 0, 100, 36},      {42, 0, 100, 66},    {-42, 0, 100, 66},
        {12345, 1, 7, 4},       {2147483647, 0, 1000, 920},  {-2147483647 - 1, 0, 1000, 366},
        {7, -50, 50, -46},      {99, -2147483647 - 1, 2147483647, -1661548402},
        {5, 3, 3, 3},           {5, 3, 4, 3},         {100, 0, 2, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LuaCommon::GetRandomNum(c.seed, c.min, c.max), c.expected) << c.seed << " " << c.min << " " << c.max;
        EXPECT_EQ(LuaCommon::GetRandomNum(c.seed, c.min, c.max), c.expected);  // a fresh generator each call
    }
    // This sample explains the first row: 0.9204... times 100 is 92.04..., cut down to 92.
    EXPECT_NEAR(Zentrik::Game::SubtractiveRandom(0).Sample(), 0.920463917274244, 1e-15);
    EXPECT_THROW(LuaCommon::GetRandomNum(1, 5, 3), std::invalid_argument);
    // From scripts: the same numbers, and min > max is a Lua error in the calling script.
    EXPECT_EQ(Eval<int>("LuaCommon.GetRandomNum(42, 0, 100)"), 66);
    EXPECT_THROW(Run("LuaCommon.GetRandomNum(1, 5, 3)"), LuaError);
}

TEST_F(LuaHost, CommonHelpers) {
    // SetGameID writes the id of AssetBundleLoad and leaves LuaCommon::GameID at -1. They are
    // separate values, and a script can assign the second one directly.
    LuaCommon::SetGameID(12);
    EXPECT_EQ(Bundle::AssetBundleLoad::GameID, 12);
    EXPECT_EQ(LuaCommon::GameID, -1);
    Run("LuaCommon.SetGameID(13) LuaCommon.GameID = 4");
    EXPECT_EQ(Bundle::AssetBundleLoad::GameID, 13);
    EXPECT_EQ(LuaCommon::GameID, 4);
    // GameID is static and outlives the test, so it is put back to the value expected at the
    // start.
    LuaCommon::GameID = -1;
    // Templates and nodes are copied; other objects give none.
    auto tmpl = std::make_shared<engine::NodeTemplate>("Panel", nlohmann::json{{"name", "Panel"}, {"children", {{{"name", "Child"}}}}});
    Env().Set("tmpl", tmpl.get());
    EXPECT_EQ(Eval<std::string>("LuaCommon.NewGameObject(tmpl).transform:GetChild(0).node.name"), "Child");
    auto text = std::make_shared<engine::TextAsset>("t", engine::Bytes{'x'});
    Env().Set("text", text.get());
    EXPECT_EQ(Eval<std::string>("tostring(LuaCommon.NewGameObject(text))"), "nil");
    // Real time, not scaled.
    engine::Runtime::Get().time.timeScale = 0.f;
    // With the time scale at 0 the frame adds 0.5 s to real time and nothing to game time, which
    // separates the two clocks.
    Frame(0.5f);
    EXPECT_NEAR(Eval<double>("LuaCommon.GetNowTime()"), 0.5, 1e-6);
    EXPECT_NEAR(Eval<double>("Time.time"), 0.0, 1e-9);
    // Random draws stay in range.
    EXPECT_TRUE(Eval<bool>("(function() for i = 1, 200 do local v = LuaCommon.Range(3, 6) "
                           "if v < 3 or v >= 6 or math.type(v) ~= 'integer' then return false end end return true end)()"));
    // The radius given is 3. The small margin allows for floating-point rounding when the length
    // is computed.
    EXPECT_TRUE(Eval<bool>("(function() for i = 1, 200 do local p = LuaCommon.GetRandomCircle(2, 3) "
                           "if p.magnitude > 3.0001 then return false end end return true end)()"));
    EXPECT_FALSE(Eval<bool>("LuaCommon.IsInstallApp('com.example', 'x')"));
    Run("n = SceneNode('Kept') LuaCommon.DontDestroyOnLoad(n)");
    EXPECT_EQ(Eval<std::string>("tostring(n.isKeptAcrossScenes)"), "true");
    Run("LuaCommon.DestroyGameObj(n) LuaCommon.DestroyGameObj(nil)");
    Frame();
    EXPECT_FALSE(Eval<bool>("IsAlive(n)"));
}

TEST_F(LuaHost, DisposeSelfBuildsFreshManagerAndOldEnvironmentStaysOpen) {
    LuaManager* first = &Lua();
    Run("Marker = 'old' function OldFn() return Marker end");
    auto oldFn = Env().Get<LuaFunction>("OldFn");
    Run("LuaManager.Instance:DisPoseSelf()");
    // The old manager's node lives until the end of the frame, so both objects exist at this point
    // and their addresses must differ.
    LuaManager* second = LuaManager::Instance();
    EXPECT_NE(first, second);
    EXPECT_EQ(Eval<std::string>("tostring(Marker)"), "nil");  // a fresh environment, entry file again
    EXPECT_EQ(Eval<int>("ScenesType.GameScenes"), 3);
    Frame();  // the old node goes at the end of the frame
    // The function still belongs to the old environment. It finds Marker = 'old' there even though
    // the current environment has no such global and the old node is gone.
    EXPECT_EQ(oldFn.Call<std::string>(), "old");
}

TEST_F(LuaHost, CloseDisposesTheEnvironmentAndKeepsTheManager) {
    LuaManager* m = &Lua();
    // The chunk returns a function, which is kept as a host-side reference to see what becomes of
    // it once the environment is disposed.
    auto fn = Lua().DoString("return function() return 1 end", "")[0].AsFunction();
    // Called from a script, the close waits until no Lua code runs.
    Run("LuaManager.Instance:Close() Still = 1");
    // The statement after Close() in the same chunk still has to run, so the environment is
    // present here and goes in the next frame. After that, both new chunks and functions obtained
    // earlier raise LuaError.
    EXPECT_TRUE(m->HasEnv());
    Frame();
    EXPECT_FALSE(m->HasEnv());
    EXPECT_EQ(LuaManager::Instance(), m);
    EXPECT_THROW(m->DoString("return 1", ""), LuaError);
    EXPECT_THROW(fn.Call<int>(), LuaError);
    Frame();  // the per-frame step does nothing without an environment
}

TEST_F(LuaHost, DebugToolDescribesArraysTablesAndHostObjects) {
    // Entries are labelled from 0 although Lua counts from 1, so the first element is "[0]".
    // isValue is false for the number and the string and true for the Vector3; checkIsValue below
    // answers alike for the type names 'SceneNode' and 'number'.
    auto arr = LuaDebugTool::getUserDataInfo(Eval<LuaRef>("{ 10, 'x', Vector3(1, 2, 3) }"));
    ASSERT_EQ(arr.size(), 3u);
    EXPECT_EQ(arr[0]->name, "[0]");
    EXPECT_EQ(arr[0]->valueType, "integer");
    EXPECT_EQ(arr[0]->valueStr, "10");
    EXPECT_FALSE(arr[0]->isValue);
    EXPECT_EQ(arr[1]->valueType, "string");
    EXPECT_EQ(arr[2]->valueType, "Vector3");
    EXPECT_TRUE(arr[2]->isValue);
    engine::Node* n = engine::Node::Create("Described");
    Env().Set("described", n);
    auto props = LuaDebugTool::getUserDataInfo(Eval<LuaRef>("described"));
    // The flag makes the test fail when no property called "name" is listed; without it the loop
    // would pass with nothing checked. A parent that is none shows as "Null" with a single space
    // as its type.
    bool sawName = false;
    for (auto& p : props)
        if (p->name == "name") {
            sawName = true;
            EXPECT_EQ(p->valueStr, "Described");
            EXPECT_FALSE(p->isValue);
        } else if (p->name == "parent") {
            EXPECT_EQ(p->valueStr, "Null");
            EXPECT_EQ(p->valueType, " ");
        }
    EXPECT_TRUE(sawName);
    EXPECT_EQ(Eval<int>("#LuaDebugTool.getUserDataInfo({ a = 1, b = 2 })"), 2);
    EXPECT_TRUE(Eval<bool>("LuaDebugTool.checkIsValue('SceneNode')"));
    EXPECT_FALSE(Eval<bool>("LuaDebugTool.checkIsValue('number')"));
}
