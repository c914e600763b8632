/*
 * Drives script-backed components through their whole life and checks which module functions run,
 * in what order and with which arguments. A recorder module, or a small module written by the
 * test, is loaded through AddLuaComponent; frames, activation changes and destruction then produce
 * the calls that are read back from Lua globals. Attaching runs the file and Awake at once, while
 * Start, Update and destruction wait for a frame, so the place of each Frame call decides the
 * expected result. Later tests cover coroutine callbacks and button clicks bound from a script.
 */
#include "LuaHostFixture.h"
#include "engine/Asset.h"
#include "engine/Node.h"
#include "engine/Template.h"
#include "engine/Transform.h"
#include "engine/ui/Selectable.h"
#include "lua/LuaComponent.h"

using luabind::LuaError;
using luabind::LuaTable;

namespace {
// A module that records every call with its arguments ("Awake(LuaComponent)", "Update()").
constexpr const char* kRecorder = R"(
Calls = Calls or {}
local M = {}
local function rec(name)
  return function(...)
    local args = {}
    for i = 1, select('#', ...) do
      local v = select(i, ...)
      args[i] = type(v) == 'userdata' and (v == Self and 'self' or 'other') or tostring(v)
    end
    Calls[#Calls + 1] = name .. '(' .. table.concat(args, ',') .. ')'
  end
end
for _, n in ipairs({ 'Awake', 'OnEnable', 'Start', 'Update', 'OnDisable', 'OnDestroy' }) do M[n] = rec(n) end
return M
)";

// Puts the recorder module in place before each test. A recorded userdata argument reads "self"
// when it equals the global Self and "other" when it does not, so a test sets Self to the
// component it wants to recognise.
class LuaComponents : public LuaHost {
protected:
    void SetUp() override {
        // The base set-up comes first because Write and Lua() belong to it. The final Lua() call
        // makes the manager here, so tests that start with a host-side attach already have an
        // environment.
        LuaHost::SetUp();
        Write("Game/Recorder", kRecorder);
        Lua();
    }
    // The calls recorded since the last Take.
    std::vector<std::string> Take() {
        // Calls is nil until the recorder file has run once, which counts as no calls. Lua arrays
        // start at 1, hence the loop bounds. Assigning a fresh table is enough to reset, since the
        // recording functions look up the global Calls each time they run.
        std::vector<std::string> out;
        LuaTable calls = Env().Get<LuaTable>("Calls");
        if (calls.IsNil()) return out;
        for (size_t i = 1; i <= calls.Length(); ++i) out.push_back(calls.Get<std::string>(int(i)));
        Run("Calls = {}");
        return out;
    }
    using Calls = std::vector<std::string>;
};
} // namespace

TEST_F(LuaComponents, AttachRunsAwakeNoFirstOnEnableThenStart) {
    // The attach itself yields Awake and no OnEnable, and Start follows in the next frame. A later
    // off and on gives OnDisable without an argument and OnEnable with the component.
    engine::Node* n = engine::Node::Create("Panel");
    LuaTable module = LuaComponent::AddLuaComponent(n, "Game/Recorder");
    auto* c = n->GetComponent<LuaComponent>();
    Env().Set("Self", c);
    EXPECT_TRUE(module.IsTable());
    EXPECT_EQ(c->LuaModule(), module);
    EXPECT_EQ(c->Go(), n);
    EXPECT_EQ(Take(), (Calls{"Awake(other)"}));  // Self was set after the attach
    Frame();
    EXPECT_EQ(Take(), (Calls{"Start(self)"}));
    Frame();
    EXPECT_TRUE(Take().empty());  // LuaComponent has no per-frame step
    n->SetActive(false);
    n->SetActive(true);
    EXPECT_EQ(Take(), (Calls{"OnDisable()", "OnEnable(self)"}));
    // Destroy only marks the node; the following Frame carries it out. The module then sees
    // OnDisable before OnDestroy, and OnDestroy still receives a component equal to Self.
    engine::Destroy(n);
    Frame();
    EXPECT_EQ(Take(), (Calls{"OnDisable()", "OnDestroy(self)"}));
}

TEST_F(LuaComponents, WithUpdateStepsEveryFrameAndEnablesWithoutArguments) {
    engine::Node* n = engine::Node::Create("Sound");
    // This overload takes the transform instead of the node. Self can again be set only after the
    // attach, because the component does not exist earlier, so Awake is recorded with "other".
    LuaComponentWithUpdate::AddLuaComponent(&n->transform(), "Game/Recorder");
    Env().Set("Self", n->GetComponent<LuaComponentWithUpdate>());
    EXPECT_EQ(Take(), (Calls{"Awake(other)"}));
    Frame();
    // Start and the first Update share one frame, in that order. The second frame gives Update
    // alone, and re-enabling below does not bring Start back.
    EXPECT_EQ(Take(), (Calls{"Start(self)", "Update()"}));
    Frame();
    EXPECT_EQ(Take(), (Calls{"Update()"}));
    n->GetComponent<LuaComponentWithUpdate>()->SetEnabled(false);
    n->GetComponent<LuaComponentWithUpdate>()->SetEnabled(true);
    Frame();
    EXPECT_EQ(Take(), (Calls{"OnDisable()", "OnEnable()", "Update()"}));
}

TEST_F(LuaComponents, TemplateComponentGetsItsFirstOnEnable) {
    // The component types are registered before Instantiate because the template names its
    // component by the string "LuaComponent".
    RegisterLuaComponents();
    nlohmann::json doc = {{"name", "FromTemplate"},
                          {"components", {{{"type", "LuaComponent"}, {"LuaFilePath", "Game/Recorder"}}}}};
    engine::Node* n = engine::Instantiate(doc);
    ASSERT_NE(n->GetComponent<LuaComponent>(), nullptr);
    EXPECT_EQ(n->GetComponent<LuaComponent>()->LuaFilePath, "Game/Recorder");
    auto calls = Take();
    // The size is asserted before indexing, so a shorter list ends the test instead of reading
    // past its end. Unlike a direct attach, this route gives two calls before any frame has run.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "Awake(other)");
    // "OnEnable(" is 9 characters long, so the check covers the function name and leaves the
    // argument open.
    EXPECT_EQ(calls[1].substr(0, 9), "OnEnable(");
}

TEST_F(LuaComponents, SecondComponentAddedAndFirstModuleFound) {
    Write("Game/A", "return { name = 'A' }");
    Write("Game/B", "return { name = 'B' }");
    engine::Node* n = engine::Node::Create("Twice");
    LuaComponent::AddLuaComponent(n, "Game/A");
    LuaComponent::AddLuaComponent(n, "Game/B");
    EXPECT_EQ(n->GetComponents<LuaComponent>().size(), 2u);
    // With two components on one node the lookup returns the module attached first, "A". A null
    // node and a node without the requested kind both give a nil table, not an exception.
    EXPECT_EQ(LuaComponent::GetLuaComponent(n).Get<std::string>("name"), "A");
    EXPECT_TRUE(LuaComponent::GetLuaComponent(nullptr).IsNil());
    EXPECT_TRUE(LuaComponentWithUpdate::GetLuaComponent(n).IsNil());  // each kind finds its own
    // A second run of the same component does nothing.
    auto* first = n->GetComponent<LuaComponent>();
    first->RunLuaFile("Game/B");
    EXPECT_EQ(first->LuaModule().Get<std::string>("name"), "A");
}

TEST_F(LuaComponents, FunctionsAreLookedUpOnceAndMissingOnesNeverCalled) {
    Write("Game/OnlyUpdate", R"(
        Count = 0
        local M = {}
        function M.Update() Count = Count + 1 end
        return M)");
    // Count tells which functions ran. The first frame makes it 1; a Start picked up late would
    // have set 100 first and given 101. The off and on would leave 200 if OnDisable were picked
    // up, but the next frame gives 2.
    engine::Node* n = engine::Node::Create("U");
    LuaTable m = LuaComponentWithUpdate::AddLuaComponent(n, "Game/OnlyUpdate");
    // Changing the table after the file ran changes nothing: Update stays, the added Start and
    // OnDisable are never called.
    m.Set("Start", Eval<luabind::LuaFunction>("function() Count = 100 end"));
    m.Set("OnDisable", Eval<luabind::LuaFunction>("function() Count = 200 end"));
    m.Set("Update", nullptr);
    Frame();
    EXPECT_EQ(Eval<int>("Count"), 1);
    n->SetActive(false);
    n->SetActive(true);
    Frame();
    EXPECT_EQ(Eval<int>("Count"), 2);
    engine::Destroy(n);
    Frame();  // its last frame, then destruction without "OnDestroy"
    EXPECT_EQ(Eval<int>("Count"), 3);
    Frame();
    EXPECT_EQ(Eval<int>("Count"), 3);
}

TEST_F(LuaComponents, ScriptThatReturnsNothingLeavesComponentInert) {
    Write("Game/Nothing", "Ran = (Ran or 0) + 1");
    engine::Node* n = engine::Node::Create("Inert");
    LuaTable m = LuaComponent::AddLuaComponent(n, "Game/Nothing");
    EXPECT_TRUE(m.IsNil());
    EXPECT_TRUE(engine::Log::HistoryContains("Lua脚本没有返回Table对象：Game/Nothing"));
    auto* c = n->GetComponent<LuaComponent>();
    // A file that returns nothing still counts as run. The second RunLuaFile is therefore ignored
    // and Ran stays 1; a repeated run would make it 2.
    EXPECT_TRUE(c->HasRun());
    c->RunLuaFile("Game/Nothing");
    EXPECT_EQ(Eval<int>("Ran"), 1);
    // A module that is not a table is an error for the caller.
    Write("Game/Number", "return 5");
    EXPECT_THROW(LuaComponent::AddLuaComponent(n, "Game/Number"), engine::HostError);
    // Errors in the file go to the caller of AddLuaComponent.
    Write("Game/Broken", "error('broken file')");
    try {
        // The error crosses several borders: from the file into the host's attach, out to the
        // calling script, and from Run back to C++. Its text must survive all of them. ADD_FAILURE
        // is reached only when nothing is thrown.
        Run("LuaComponent.AddLuaComponent(SceneNode.Find('Inert'), 'Game/Broken')");
        ADD_FAILURE();
    } catch (const LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("broken file"), std::string::npos);
    }
}

TEST_F(LuaComponents, ChildPathAttachAndMissingChild) {
    engine::Node* root = engine::Node::Create("Root");
    // The inner Create runs first, giving Root, then Mid, then Child. The path 'Mid/Child' is
    // relative to root and leaves out root's own name. A path that leads nowhere raises an error
    // in the script.
    engine::Node* child = engine::Node::Create("Child", engine::Node::Create("Mid", root));
    Env().Set("root", &root->transform());
    Run("mod = LuaComponent.AddLuaComponent(root, 'Mid/Child', 'Game/Recorder')");
    EXPECT_NE(child->GetComponent<LuaComponent>(), nullptr);
    EXPECT_EQ(Eval<std::string>("type(mod.Awake)"), "function");
    EXPECT_THROW(Run("LuaComponent.AddLuaComponent(root, 'Mid/Nope', 'Game/Recorder')"), LuaError);
}

TEST_F(LuaComponents, OnDestroyGetsComponentAfterModuleReferenceIsGone) {
    // The script stores what it sees during destruction, because the component cannot be inspected
    // afterwards. "nil true" means LuaModule is already cleared while the component passed in
    // still counts as alive.
    Write("Game/Destroyed", R"(
        local M = {}
        function M.OnDestroy(c) Seen = tostring(c.LuaModule) .. ' ' .. tostring(IsAlive(c)) end
        return M)");
    engine::Node* n = engine::Node::Create("D");
    LuaComponent::AddLuaComponent(n, "Game/Destroyed");
    engine::Destroy(n);
    Frame();
    EXPECT_EQ(Eval<std::string>("Seen"), "nil true");
}

TEST_F(LuaComponents, YieldAndCallbackWaitsThenCallsBackOnce) {
    Run(R"(
        Log = {}
        LuaCoroutineComponent.YieldAndCallback(nil, function() Log[#Log + 1] = 'frame' end)
        LuaCoroutineComponent.YieldAndCallback(WaitForSeconds(0.1), function() Log[#Log + 1] = 'seconds' end)
        local routine = LuaCoroutineComponent.CoBody(WaitForSeconds(0.05), function() Log[#Log + 1] = 'inner' end)
        LuaCoroutineComponent.YieldAndCallback(routine, function() Log[#Log + 1] = 'after inner' end)
        Doomed = SceneNode('Doomed')
        LuaCoroutineComponent.YieldAndCallback(nil, function() Log[#Log + 1] = 'never' end, Doomed)
        Doomed:SetActive(false)
    )");
    // Nothing is called back inside YieldAndCallback itself, not even for a nil wait.
    EXPECT_EQ(Eval<int>("#Log"), 0);
    Frame(0.02f);
    EXPECT_EQ(Eval<std::string>("table.concat(Log, ',')"), "frame");
    // One frame of 0.02 s has passed, and five more bring the total to 0.12 s, beyond both the
    // 0.05 s and 0.1 s waits. "after inner" waits for the whole routine, so it follows "inner".
    // The callback tied to the deactivated Doomed node stays out of the log.
    engine::Runtime::Get().RunFrames(5, 0.02f);
    EXPECT_EQ(Eval<std::string>("table.concat(Log, ',')"), "frame,inner,after inner,seconds");
    EXPECT_TRUE(LuaCoroutineComponent::coroutineObj()->node()->IsKeptAcrossScenes());
    EXPECT_EQ(LuaCoroutineComponent::coroutineObj()->node()->GetName(), "coroutineObj");
}

TEST_F(LuaComponents, AddClickBindsTheButtonOnceToTheFirstFunction) {
    Write("Game/Clicks", R"(
        local M = {}
        function M.Awake(self)
          Clicks = {}
          local btn = SceneNode.Find('Btn')
          self:AddClick(btn, function(go) Clicks[#Clicks + 1] = 'first ' .. go.name end)
          self:AddClick(btn, function(go) Clicks[#Clicks + 1] = 'second' end)
          self:AddClick(nil, function() end)
          self:AddClick(btn, nil)
        end
        return M)");
    // The button node must exist before the panel gets its component, because Awake runs during
    // the attach and finds 'Btn' by name.
    engine::Node* btn = engine::Node::Create("Btn");
    auto* button = btn->AddComponent<engine::ui::Button>();
    LuaComponentWithUpdate::AddLuaComponent(engine::Node::Create("Panel"), "Game/Clicks");
    button->Press();
    button->Press();
    // Two presses give two entries from the first function. The second AddClick on the same button
    // adds no listener, and the calls with a nil node or nil function are ignored without an
    // error.
    EXPECT_EQ(Eval<std::string>("table.concat(Clicks, ',')"), "first Btn,first Btn");
    EXPECT_EQ(button->onClick.ListenerCount(), 1u);
    // A node without a button is an error for the script.
    EXPECT_THROW(Run("SceneNode('Host'):AddComponent('LuaComponentWithUpdate'):AddClick(SceneNode('Plain'), print)"),
                 LuaError);
}
