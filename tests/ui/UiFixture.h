/*
 * Gives panel tests a Lua host where what happens in scripts can be read back from C++. Panel
 * scripts append their calls to a Lua global, and scripted animations hold their callback until
 * the test runs the matching finish function. SetUp writes these scripts and the two config
 * tables; after that MakePanel builds nodes from templates, and Take reads and empties the record
 * between steps.
 */
#pragma once
// A Lua host with the panel components registered, panel and animation tables, and helpers to
// build panels from small templates.
#include <nlohmann/json.hpp>

#include "../lua/LuaHostFixture.h"
#include "engine/Asset.h"
#include "engine/Node.h"
#include "engine/Template.h"
#include "engine/anim/Animator.h"
#include "engine/anim/SendMessage.h"
#include "lua/ConfigManager.h"
#include "ui/BasePanel.h"
#include "ui/UIPanelTweenAnim.h"

class UiHost : public LuaHost {
protected:
    // Every panel script appends what it was called with to the global `calls`.
    static constexpr const char* kPanelScript = R"(
calls = calls or {}
local function rec(...) local t = {} for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end
  calls[#calls + 1] = table.concat(t, ' ') end
local M = {}
function M.Awake(c) panelComp = c end
function M.ShowPanel(...) rec('ShowPanel', ...) end
function M.GetUIData(...) rec('GetUIData', select('#', ...)) end
function M.AddUIEvent(...) rec('AddUIEvent', select('#', ...)) end
function M.OnTweenShowPanelComplete(...) rec('ShowDone', select('#', ...)) end
function M.RemoveUIEvent(...) rec('RemoveUIEvent', select('#', ...)) end
function M.UpdatePanel(...) rec('UpdatePanel', ...) end
function M.OnBackBtnClick(tbl, go) rec('Back', tbl == M, go and go.name or 'nil') end
return M
)";
    // A scripted animation: keeps the callback until the test calls `finish<Kind>()`.
    static std::string AnimScript(const std::string& kind) {
        // The kind is pasted into global names, so "Slide" gives SlideComp, SlidePending and
        // finishSlide. A new TweenGo overwrites the pending callback of its kind, and the finish
        // function does not clear it, so a test can run the same completion twice.
        return "local M = {}\nfunction M.Awake(c) " + kind + "Comp = c end\n"
               "function M.TweenGo(cb) " + kind + "Pending = cb; calls = calls or {}; calls[#calls + 1] = 'TweenGo " + kind + "' end\n"
               "function finish" + kind + "() " + kind + "Pending() end\nreturn M\n";
    }

    void SetUp() override {
        LuaHost::SetUp();
        // Templates name components by type string, so the types are registered before a test
        // instantiates one.
        engine::anim::RegisterComponents();
        RegisterUiComponents();
        Write("UI/Panel", kPanelScript);
        Write("Anim/Slide", AnimScript("Slide"));
        Write("Anim/Fade", AnimScript("Fade"));
        // A module with no TweenGo, used by kind 3 to make a show fail.
        Write("Anim/NoGo", "return {}");
        Config("UIAnimTypeConfig", R"(return {
  [1] = { ID = 1, Descript = 'slide', LuaFilePath = 'Anim/Slide' },
  [2] = { ID = 2, Descript = 'fade', LuaFilePath = 'Anim/Fade' },
  [3] = { ID = 3, Descript = 'broken', LuaFilePath = 'Anim/NoGo' } })");
        // Kind 0 means no scripted animation. Entry 11 shows with Slide and hides with Fade, 12
        // swaps the two, 13 names a kind that the table above does not have, and 14 names the kind
        // without TweenGo.
        Config("MainUIConfig", R"(return {
  [10] = { ID = 10, RootLayer = 1, ShowAnimType = 0, HideAnimType = 0, AttachUIFrame = 0, Path = 'UI/Plain' },
  [11] = { ID = 11, RootLayer = 2, ShowAnimType = 1, HideAnimType = 2, AttachUIFrame = 0, Path = 'UI/Slide' },
  [12] = { ID = 12, RootLayer = 2, ShowAnimType = 2, HideAnimType = 1, AttachUIFrame = 0, Path = 'UI/Other' },
  [13] = { ID = 13, RootLayer = 2, ShowAnimType = 99, HideAnimType = 0, AttachUIFrame = 0, Path = 'UI/Unknown' },
  [14] = { ID = 14, RootLayer = 2, ShowAnimType = 3, HideAnimType = 0, AttachUIFrame = 0, Path = 'UI/Broken' } })");
    }

    void Config(const std::string& file, const std::string& text) { Write("Res/LuaFile/GameConfig/" + file, text); }
    MainUIConfig Entry(int id) { return ConfigManager::Instance()->MainUIConfigDic().at(id); }

    // A panel node under a layer node, from a template; with an animator when asked.
    BasePanel* MakePanel(const std::string& name, bool withAnimator = false, const char* type = "BasePanel") {
        // Created by the first panel and shared by later ones, so panels of one test are siblings.
        if (!layer) layer = engine::Node::Create("Layer");
        nlohmann::json comps = nlohmann::json::array();
        comps.push_back({{"type", type}, {"LuaFilePath", "UI/Panel"}});
        if (withAnimator)
            comps.push_back(nlohmann::json::parse(R"({"type": "Animator", "controller": {"name": "PanelAnim",
                "parameters": [{"name": "Show", "type": "Bool", "default": false}], "layers": []}})"));
        nlohmann::json doc = {{"name", name}, {"components", comps}};
        engine::Node* n = engine::Instantiate(doc, layer);
        return n->GetComponent<BasePanel>();
    }

    // The calls the panel scripts recorded since the last Take.
    std::vector<std::string> Take() {
        // The fallback covers a Take before any script has created the global. Emptying it
        // afterwards makes the next Take start from this point.
        auto v = Eval<std::vector<std::string>>("calls or {}");
        Run("calls = {}");
        return v;
    }

    // Null until the first MakePanel, so a test that parents its own nodes here must build a panel
    // first.
    engine::Node* layer = nullptr;
};

using Calls = std::vector<std::string>;
