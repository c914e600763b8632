// The UI manager: loading panels by id into layers, hide-all requests, closing and releasing.
#include "UiFixture.h"

#include <map>

#include "bundles/AssetBundleLoad.h"
#include "engine/HostError.h"
#include "engine/Transform.h"
#include "ui/UIManager.h"

using Zentrik::Game::UIManager;

namespace {

// Adds a manager on a canvas root and a loader that serves templates from memory. Tests count
// loads to tell a fresh load from a reused template, and end pending hides through the finish
// functions of the base fixture.
class Manager : public UiHost {
protected:
    void SetUp() override {
        UiHost::SetUp();
        // Replaces the base fixture's entries. Panel 20 hides at once, 21 hides with Fade and 23
        // with Slide, so their hides can be ended separately. Panel 22 asks for the frame, which
        // is entry 1, and 24 loads a template without a panel component.
        Config("MainUIConfig", R"(return {
  [1] = { ID = 1, RootLayer = 3, ShowAnimType = 0, HideAnimType = 0, AttachUIFrame = 0, Path = 'UI/Frame' },
  [20] = { ID = 20, RootLayer = 2, ShowAnimType = 0, HideAnimType = 0, AttachUIFrame = 0, Path = 'UI/A' },
  [21] = { ID = 21, RootLayer = 0, ShowAnimType = 0, HideAnimType = 2, AttachUIFrame = 0, Path = 'UI/B' },
  [22] = { ID = 22, RootLayer = 4, ShowAnimType = 0, HideAnimType = 0, AttachUIFrame = 1, Path = 'UI/C' },
  [23] = { ID = 23, RootLayer = 1, ShowAnimType = 0, HideAnimType = 1, AttachUIFrame = 0, Path = 'UI/D' },
  [24] = { ID = 24, RootLayer = 1, ShowAnimType = 0, HideAnimType = 0, AttachUIFrame = 0, Path = 'UI/NoPanel' } })");
        for (const char* name : {"Frame", "A", "B", "C", "D"}) {
            Write(std::string("UI/") + name, PanelScript(name));
            // The frame gets its own component type; the others are plain panels. Each is paired
            // with the script of the same name.
            templates[name] = std::make_shared<engine::NodeTemplate>(
                name, nlohmann::json{{"name", name},
                                     {"components", {{{"type", std::string(name) == "Frame" ? "CommonUIFramePanel" : "BasePanel"},
                                                      {"LuaFilePath", std::string("UI/") + name}}}}});
        }
        // A bare node, so showing entry 24 finds no panel on it and throws.
        templates["NoPanel"] = std::make_shared<engine::NodeTemplate>("NoPanel", nlohmann::json{{"name", "NoPanel"}});
        // Looks templates up by the last part of the path, so "UI/A" finds "A". A path without a
        // slash is used whole, since npos + 1 wraps to 0. Calls are counted before the lookup, so
        // failed ones count too, and an unknown name gives null.
        Bundle::AssetBundleLoad::Instance().SetEditorModelLoadResourcesDelegate([this](const std::string& path) {
            ++loads;
            auto it = templates.find(path.substr(path.find_last_of('/') + 1));
            return it == templates.end() ? std::shared_ptr<engine::Asset>() : it->second;
        });
        // The layer fields name child nodes of this same template and are resolved to them on
        // instantiation.
        nlohmann::json root = {{"name", "UICanvas"},
                               {"components", {{{"type", "UIManager"}, {"BackPanelRoot", "Back"},
                                                {"MidlePanelRoot", "Midle"}, {"FrontPanelRoot", "Front"}}}},
                               {"children", {{{"name", "Back"}}, {{"name", "Midle"}}, {{"name", "Front"}}}}};
        ui = engine::Instantiate(root)->GetComponent<UIManager>();
    }
    void TearDown() override {
        // The loader delegate captures this fixture, so it is dropped before the fixture goes
        // away.
        Bundle::AssetBundleLoad::ResetForTests();
        UiHost::TearDown();
    }
    static std::string PanelScript(const std::string& name) {
        // Records start with the panel's name, so calls from several panels can be told apart. An
        // object argument is written as its node's name, which gives "Frame ShowPanel(C)" when the
        // frame receives panel C. The script has no GetUIData or AddUIEvent, so shows record one
        // line.
        return "local M = {}\nlocal function rec(s) calls = calls or {}; calls[#calls + 1] = '" + name + " ' .. s end\n"
               "function M.ShowPanel(...) local t = {} for i = 1, select('#', ...) do local v = select(i, ...)\n"
               "  t[#t + 1] = type(v) == 'userdata' and v.gameObject.name or tostring(v) end\n"
               "  rec('ShowPanel(' .. table.concat(t, ',') .. ')') end\n"
               "function M.UpdatePanel(...) rec('UpdatePanel ' .. select('#', ...)) end\n"
               "function M.RemoveUIEvent() rec('RemoveUIEvent') end\nreturn M\n";
    }
    // Checks with count first because operator[] would insert an empty entry, and tests look at
    // which ids the dictionary holds.
    BasePanel* P(int id) { return ui->mPanelDic.count(id) ? ui->mPanelDic[id].get() : nullptr; }

    std::map<std::string, std::shared_ptr<engine::NodeTemplate>> templates;
    UIManager* ui = nullptr;
    int loads = 0;
};

// The first show loads the template, builds the panel under its layer and runs the completion. The
// second sends new parameters to the shown panel but neither loads again nor runs its completion,
// so done and loads both stay at 1.
TEST_F(Manager, ShowLoadsIntoItsLayerAndRepeatedShowOnlyResendsParameters) {
    EXPECT_EQ(UIManager::Instance(), ui);
    EXPECT_TRUE(ui->node()->IsKeptAcrossScenes());
    int done = 0;
    ui->ShowPanel(20, true, [&] { ++done; }, std::vector<luabind::Any>{7});
    EXPECT_EQ(done, 1);
    ASSERT_NE(P(20), nullptr);
    EXPECT_EQ(P(20)->node()->GetParent(), ui->MidlePanelRoot.get()->node());
    EXPECT_TRUE(ui->IsPanelShow(20));
    EXPECT_EQ(Take(), (Calls{"A ShowPanel(7)"}));
    ui->ShowPanel(20, true, [&] { ++done; }, std::vector<luabind::Any>{8});
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Take(), (Calls{"A ShowPanel(8)"}));
    EXPECT_EQ(loads, 1);
    // Layers 0 and 4 are the back layer.
    ui->ForceShowPanel(21, false, std::nullopt);
    EXPECT_EQ(P(21)->node()->GetParent(), ui->BackPanelRoot.get()->node());
    // Id 99 has no config entry; 24 has one, but its template carries no panel.
    EXPECT_THROW(ui->ShowPanel(99, {}), engine::HostError);
    EXPECT_THROW(ui->ShowPanel(24, false, {}, std::nullopt), engine::HostError);
}

// The request for 23 hides 20 at once but must wait for 21's Fade, so 23 is queued and not even
// built. The second request finds nothing shown, goes ahead at once and empties the queue. When
// Fade ends later, 21 is deactivated but the dropped request must not come back, so shownD stays
// 0.
TEST_F(Manager, HideAllWaitsForEveryHideAndALaterRequestDropsTheEarlier) {
    ui->ShowPanel(21, false, {}, std::nullopt);  // hides by script (kind 2: Fade)
    ui->ShowPanel(20, false, {}, std::nullopt);  // hides at once
    Take();
    int shownD = 0, shownC = 0;
    ui->ShowPanel(23, true, [&] { ++shownD; }, std::nullopt);
    EXPECT_EQ(ui->WaitToShowPanel, std::vector<int>{23});
    EXPECT_EQ(P(23), nullptr);
    EXPECT_TRUE(P(21)->node()->activeSelf());  // still closing
    // A second hide-all while the first waits (nothing is shown any more: it shows at once and
    // drops the first).
    ui->ShowPanel(20, true, [&] { ++shownC; }, std::nullopt);
    EXPECT_TRUE(ui->WaitToShowPanel.empty());
    EXPECT_EQ(shownC, 1);
    Run("finishFade()");
    EXPECT_EQ(shownD, 0);
    EXPECT_EQ(P(23), nullptr);
    EXPECT_TRUE(ui->IsPanelShow(20));
    EXPECT_FALSE(P(21)->node()->activeSelf());
}

TEST_F(Manager, HideAllShowsAfterBothHidesWithTheirNodesInactive) {
    ui->ShowPanel(21, false, {}, std::nullopt);
    ui->ShowPanel(23, false, {}, std::nullopt);  // kind 1: Slide
    bool bothInactive = false;
    // Evaluated inside the completion, so it proves that both nodes were already inactive when the
    // new panel appeared, not merely by the end of the test.
    ui->ShowPanel(20, true, [&] { bothInactive = !P(21)->node()->activeSelf() && !P(23)->node()->activeSelf(); },
                  std::nullopt);
    Run("finishFade()");
    // One of the two hides has ended; the request still waits for the other.
    EXPECT_FALSE(ui->IsPanelShow(20));
    Run("finishSlide()");
    EXPECT_TRUE(ui->IsPanelShow(20));
    EXPECT_TRUE(bothInactive);
}

TEST_F(Manager, PanelDestroyedWhileWaitingIsReportedAndTheRequestStillShows) {
    ui->ShowPanel(21, false, {}, std::nullopt);
    ui->ShowPanel(20, true, {}, std::nullopt);
    // Destroyed with its Fade still pending. When the fade ends the manager gets no panel back,
    // yet it must count that hide as done, or the request for 20 would wait forever.
    engine::DestroyImmediate(P(21)->node());
    Run("finishFade()");
    EXPECT_TRUE(ui->IsPanelShow(20));
    bool logged = false;
    for (const auto& e : engine::Log::History())
        if (e.message == "UI已经被删除：21") logged = true;
    EXPECT_TRUE(logged);
}

// Entry 22 has AttachUIFrame set, so after its own show the manager shows the frame with the new
// panel as parameter and then updates it. Closing 22 updates the frame again but leaves it shown.
TEST_F(Manager, FramedPanelBringsUpTheFrameAndClosingItUpdatesTheFrame) {
    ui->ShowPanel(22, false, {}, std::nullopt);
    EXPECT_EQ(Take(), (Calls{"C ShowPanel()", "Frame ShowPanel(C)", "Frame UpdatePanel 0"}));
    EXPECT_EQ(P(22)->node()->GetParent(), ui->BackPanelRoot.get()->node());
    EXPECT_EQ(P(1)->node()->GetParent(), ui->FrontPanelRoot.get()->node());
    BasePanel* closed = nullptr;
    ui->CloseUIPanel(22, [&](BasePanel* p) { closed = p; });
    EXPECT_EQ(closed, P(22));
    EXPECT_EQ(Take(), (Calls{"C RemoveUIEvent", "Frame UpdatePanel 0"}));
    EXPECT_TRUE(ui->IsPanelShow(1));
    // Not shown: the callback hears none at once.
    closed = P(22);
    ui->CloseUIPanel(22, [&](BasePanel* p) { closed = p; });
    EXPECT_EQ(closed, nullptr);
}

// Covers three cases of a forced close. A hidden panel is destroyed without a callback, a shown
// one is reported and then released, and an id that is not loaded reports null. The counter
// follows them: 0, then 1, then 1 + 10 = 11.
TEST_F(Manager, ForceCloseAndReleaseDestroyOnlyWhatIsHidden) {
    ui->ShowPanel(20, false, {}, std::nullopt);
    ui->CloseUIPanel(20, {});
    int called = 0;
    ui->ForceCloseUIPanel(20, [&](BasePanel*) { ++called; });  // hidden: destroyed, no callback
    EXPECT_EQ(called, 0);
    EXPECT_EQ(ui->mPanelDic.count(20), 0u);

    ui->ShowPanel(20, false, {}, std::nullopt);
    ui->ForceCloseUIPanel(20, [&](BasePanel* p) { called += p != nullptr; });  // shown: callback, then released
    EXPECT_EQ(called, 1);
    EXPECT_EQ(ui->mPanelDic.count(20), 0u);
    ui->ForceCloseUIPanel(20, [&](BasePanel* p) { called += p == nullptr ? 10 : 0; });
    EXPECT_EQ(called, 11);

    ui->ShowPanel(21, false, {}, std::nullopt);
    ui->ShowPanel(23, false, {}, std::nullopt);
    ui->ShowPanel(20, false, {}, std::nullopt);
    int all = 0;
    // Panel 20 hides at once, 21 needs Fade and 23 needs Slide, so the callback must wait for both
    // scripts and run once.
    ui->CloseAllUIPanel([&] { ++all; });
    Run("finishFade()");
    EXPECT_EQ(all, 0);
    ui->ReleaseAllUnShowUIPanel();  // 23 is still closing
    EXPECT_EQ(ui->mPanelDic.count(20), 0u);
    EXPECT_EQ(ui->mPanelDic.count(21), 0u);
    EXPECT_EQ(ui->mPanelDic.count(23), 1u);
    Run("finishSlide()");
    EXPECT_EQ(all, 1);
    // Nothing is shown any more, so the callback runs inside the call and the count goes from 1 to
    // 2.
    ui->CloseAllUIPanel([&] { ++all; });
    EXPECT_EQ(all, 2);
}

TEST_F(Manager, PreloadKeepsTheTemplateAndCanBuildThePanelHidden) {
    // The flag asks for the panel to be built as well, hidden and inactive, besides keeping its
    // template.
    ui->LoadPanelInMemory(20, true);
    EXPECT_EQ(loads, 1);
    ASSERT_NE(P(20), nullptr);
    EXPECT_FALSE(P(20)->IsShow);
    EXPECT_FALSE(P(20)->node()->activeSelf());
    // Destroys the hidden panel but not the kept template, so the next show builds a new panel
    // without another load.
    ui->ReleaseAllUnShowUIPanel();
    ui->ShowPanel(20, false, {}, std::nullopt);
    EXPECT_EQ(loads, 1);  // from PanelPrefabDic
    EXPECT_TRUE(ui->IsPanelShow(20));
}

TEST_F(Manager, ScriptsDriveTheManager) {
    // Passes nil for the completion and Lua tables for parameter lists. A failing assert inside
    // the script is an error of the run. The close callback stores the type in a global, so C++
    // can check that it received the panel.
    Run(R"(
      local ui = UIManager.Instance
      ui:ShowPanel(20, false, nil, { 'x' })
      assert(ui:IsPanelShow(20))
      ui:UpdateMessageToPanel(20, { 1, 2 })
      assert(ui.mPanelDic[20].mUIType == 20)
      ui:CloseUIPanel(20, function(p) closedType = p.mUIType end)
      ui.ReleasePanelTime = 5
      assert(#ui:GetTouchUIObj() == 0)
    )");
    EXPECT_EQ(Take(), (Calls{"A ShowPanel(x)", "A UpdatePanel 2", "A RemoveUIEvent"}));
    EXPECT_EQ(Eval<int>("closedType"), 20);
    // Written by the script, so this checks that the assignment reached the C++ field.
    EXPECT_EQ(ui->ReleasePanelTime, 5.f);
}

} // namespace

#include "engine/render/Camera.h"
#include "engine/render/RegisterComponents.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RegisterComponents.h"

namespace {

// Uses the plain Lua host, so it registers the component types itself. The shipped canvas template
// names engine UI and render components besides the manager, and these must be known before it is
// instantiated.
TEST_F(LuaHost, BuiltInUiRootCarriesTheManagerWithItsLayers) {
    engine::ui::RegisterComponents();
    engine::render::RegisterComponents();
    RegisterUiComponents();
    std::string text = engine::Files::ReadText(std::string(LOBBY_SOURCE_DIR) + "/samples/lobby/BuiltIn/CommonPrefab/UICanvas.json").value();
    engine::Node* root = engine::Instantiate(nlohmann::json::parse(text));
    auto* ui = root->GetComponent<UIManager>();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(UIManager::Instance(), ui);
    // Compares addresses, so the field must refer to the transform of that very child and not to
    // an equal one.
    EXPECT_EQ(ui->BackPanelRoot.get(), &root->FindChild("BackPanelRoot")->transform());
    EXPECT_EQ(ui->MidlePanelRoot.get(), &root->FindChild("MidlePanelRoot")->transform());
    EXPECT_EQ(ui->FrontPanelRoot.get(), &root->FindChild("FrontPanelRoot")->transform());
    EXPECT_EQ(ui->mUICamera.get(), root->FindChild("UICamera")->GetComponent<engine::Camera>());
    EXPECT_EQ(ui->mCanvas.get(), root->GetComponent<engine::ui::Canvas>());
    EXPECT_NE(ui->mGraphicRaycaster.get(), nullptr);
    // The pointer goes through the UI camera and back.
    engine::Vector3 screen = ui->mUICamera.get()->WorldToScreenPoint(ui->TouchWorldPos());
    engine::Vector2 pointer = engine::Runtime::Get().input.mousePosition();
    EXPECT_NEAR(screen.x, pointer.x, 1e-3);
    EXPECT_NEAR(screen.y, pointer.y, 1e-3);
    // Same address: the call hands out the manager's own list, so its contents may change with a
    // later call.
    EXPECT_EQ(&ui->GetTouchUIObj(), &ui->ResultAppendList);
}

} // namespace
