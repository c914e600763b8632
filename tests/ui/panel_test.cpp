// Panels: the script's panel functions around show, update, back button and close.
#include "UiFixture.h"

#include "engine/HostError.h"

namespace {

class Panel : public UiHost {};

TEST_F(Panel, FirstShowCallsShowDataAndEventsRepeatedShowOnlyResendsParameters) {
    engine::Node* other = engine::Node::Create("Other");
    BasePanel* p = MakePanel("P");
    // Added after the panel, so the panel is not the last child until the show moves it there.
    // MakePanel has to run first because it creates the layer.
    other->SetParent(layer);
    p->node()->SetActive(false);
    // Moves the clock off zero, so the show time checked below is greater than 0.
    Frame(0.5f);
    p->ShowPanel(std::vector<luabind::Any>{1, "two"});
    EXPECT_EQ(Take(), (Calls{"ShowPanel 1 two", "GetUIData 0", "AddUIEvent 0"}));
    EXPECT_TRUE(p->IsShow);
    EXPECT_TRUE(p->node()->activeSelf());
    EXPECT_EQ(layer->GetChild(layer->ChildCount() - 1), p->node());  // drawn above the layer's others
    float first = p->mShowTime;
    EXPECT_GT(first, 0.f);

    // The clock moves on again, so an unchanged mShowTime proves that a repeated show keeps the
    // time of the first.
    Frame(0.5f);
    p->ShowPanel(std::vector<luabind::Any>{3});
    EXPECT_EQ(Take(), (Calls{"ShowPanel 3"}));
    EXPECT_EQ(p->mShowTime, first);
    // No parameter list reaches the script as zero arguments, hence a record with nothing after
    // the name.
    p->ShowPanel(std::nullopt);
    EXPECT_EQ(Take(), (Calls{"ShowPanel"}));
}

// The panel keeps its script functions through the hide animation and drops them when it ends.
// UpdatePanelCall is therefore still set while Fade is pending and empty after finishFade.
TEST_F(Panel, CloseRemovesEventsFirstAndReleasesFunctionsAtTheEnd) {
    BasePanel* p = MakePanel("P");
    p->ShowPanel(std::nullopt);
    p->TweenShowPanel(Entry(11), {});
    Run("finishSlide()");
    Take();
    p->ClosePanel({});
    EXPECT_EQ(Take(), (Calls{"RemoveUIEvent 0", "TweenGo Fade"}));
    EXPECT_TRUE(p->UpdatePanelCall);
    Run("finishFade()");
    EXPECT_FALSE(p->UpdatePanelCall);
    EXPECT_FALSE(p->BackBtnClickCall);
    // A script calling a closed panel reaches nothing.
    p->UpdatePanel(std::vector<luabind::Any>{1});
    p->OnBackBtnClick(p->node());
    EXPECT_EQ(Take(), Calls{});
    // The next first show looks the functions up again, so a script may swap them between shows.
    Run("panelComp.LuaModule.ShowPanel = function() calls[#calls + 1] = 'swapped' end");
    p->ShowPanel(std::nullopt);
    EXPECT_EQ(Take(), (Calls{"swapped", "GetUIData 0", "AddUIEvent 0"}));
}

// A module without any of the functions can still be shown, updated and animated; the C++
// completion runs as usual.
TEST_F(Panel, MissingFunctionsAreSkippedAndCloseBeforeAnyAnimatedShowFails) {
    Write("UI/Empty", "return {}");
    engine::Node* n = engine::Instantiate(nlohmann::json{{"name", "E"}, {"components", {{{"type", "BasePanel"}, {"LuaFilePath", "UI/Empty"}}}}});
    BasePanel* p = n->GetComponent<BasePanel>();
    p->ShowPanel(std::vector<luabind::Any>{1});
    p->UpdatePanel(std::nullopt);
    int shown = 0;
    p->TweenShowPanel(Entry(10), [&] { ++shown; });
    EXPECT_EQ(shown, 1);
    // ShowPanel was given no config entry, so the id comes from the entry passed to
    // TweenShowPanel.
    EXPECT_EQ(p->mUIType(), 10);

    // Shown but never passed through TweenShowPanel. Closing relies on what that call sets up, so
    // it throws here.
    BasePanel* never = MakePanel("Never");
    never->ShowPanel(std::nullopt);
    EXPECT_THROW(never->ClosePanel({}), engine::HostError);
}

TEST_F(Panel, ScriptsDrivePanelsThroughTheirExports) {
    BasePanel* p = MakePanel("Scripted");
    engine::Node* button = engine::Node::Create("BackBtn");
    // The script reads the properties into t before closing, because IsShow turns false on close.
    // The close callback checks that it gets the same panel object back and that IsShow is already
    // false by then.
    auto drive = Eval<luabind::LuaFunction>(R"(function(p, btn, cfg)
  p:ShowPanel({ 'a', 5 })
  p:TweenShowPanel(cfg, function() calls[#calls + 1] = 'complete' end)
  p:UpdatePanel({ 'u' })
  p:OnBackBtnClick(btn)
  local t = { p.IsShow, p.mUIType, p.mUIConfig.Path }
  p:ClosePanel(function(closed) calls[#calls + 1] = 'closed ' .. tostring(closed == p) .. ' ' .. tostring(p.IsShow) end)
  return t[1], t[2], t[3]
end)");
    auto r = drive.Call<std::tuple<bool, int, std::string>>(p, button, Entry(10));
    EXPECT_EQ(r, std::make_tuple(true, 10, std::string("UI/Plain")));
    // With entry 10 nothing waits, so the whole sequence is recorded inside one call. The script's
    // ShowDone comes before the caller's completion, and "Back true" shows that the handler got
    // its own module table as first argument.
    EXPECT_EQ(Take(), (Calls{"ShowPanel a 5", "GetUIData 0", "AddUIEvent 0", "ShowDone 0", "complete", "UpdatePanel u",
                             "Back true BackBtn", "RemoveUIEvent 0", "closed true false"}));
    // Awake stored the component in this global, and from it a script reaches the panel's node.
    EXPECT_EQ(Eval<std::string>("panelComp.gameObject.name"), "Scripted");
}

TEST_F(Panel, FrameTemplateResolvesItsNodes) {
    // "BackButton" is given as a node name, and instantiating must turn it into a reference to the
    // child of that name. The children are part of the same template, so the name can be resolved
    // within it.
    nlohmann::json doc = {{"name", "Frame"},
                          {"components", {{{"type", "CommonUIFramePanel"}, {"LuaFilePath", "UI/Panel"}, {"BackButton", "Back"}}}},
                          {"children", {{{"name", "Back"}}, {{"name", "Info"}, {"components", {{{"type", "UIFrameUserInfoWidget"}}}}}}}};
    engine::Node* n = engine::Instantiate(doc);
    auto* frame = n->GetComponent<CommonUIFramePanel>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->BackButton.get(), n->FindChild("Back"));
    EXPECT_NE(n->FindChild("Info")->GetComponent<UIFrameUserInfoWidget>(), nullptr);
    EXPECT_EQ(Eval<bool>("CommonUIFramePanel.CommontUserInfoWidgetPrefab == nil"), true);
}

} // namespace
