// Script-visible names of the UI folder. See docs/lua-api.md.
#include "ui/LuaExports.h"

#include <optional>

#include "engine/Node.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "luabind/Luabind.h"
#include "ui/BasePanel.h"
#include "engine/ui/Text.h"
#include "ui/UIManager.h"
#include "ui/UIPanelTweenAnim.h"

using engine::Node;
using Zentrik::Game::UIManager;

namespace {

using OptComplete = std::optional<CompleteDelegate>;
using OptClose = std::optional<ClosePanelCompleteDelegate>;

// Turns an absent callback into an empty delegate, which is what the panel code tests for before
// it calls. Moving from `f` is fine because the optional was passed by value.
CompleteDelegate Or(OptComplete f) { return f ? std::move(*f) : CompleteDelegate(); }
// The same for close callbacks, which also receive the closed panel. The two optionals are
// distinct types, so the argument alone selects the overload.
ClosePanelCompleteDelegate Or(OptClose f) { return f ? std::move(*f) : ClosePanelCompleteDelegate(); }

} // namespace

// Methods with a callback are bound through small lambdas that take an optional, so that a script
// can do without one; methods that need no such conversion are bound directly.
void RegisterUiLua(luabind::State& lua) {
    lua.Bind<BasePanelTweenShowAnimType>("BasePanelTweenShowAnimType")
        .Base<LuaComponent>()
        .Static<&BasePanelTweenShowAnimType::Get>("Get")
        .Method<[](BasePanelTweenShowAnimType& k, OptComplete cb) { k.TweenGo(Or(std::move(cb))); }>("TweenGo");
    lua.Bind<BasePanelTweenHideAnimType>("BasePanelTweenHideAnimType")
        .Base<LuaComponent>()
        .Static<&BasePanelTweenHideAnimType::Get>("Get")
        .Method<[](BasePanelTweenHideAnimType& k, OptComplete cb) { k.TweenGo(Or(std::move(cb))); }>("TweenGo");

    lua.Bind<UIPanelTweenAnimComponent>("UIPanelTweenAnimComponent")
        .Base<engine::Component>()
        .Method<[](UIPanelTweenAnimComponent& c, const MainUIConfig& cfg, OptComplete cb) {
            // The lambda returns nothing to the script; the end of the animation is reported
            // through the callback alone.
            c.TweenShowPanel(cfg, Or(std::move(cb)));
        }>("TweenShowPanel")
        .Method<[](UIPanelTweenAnimComponent& c, const MainUIConfig& cfg, OptComplete cb) {
            c.TweenHidePanel(cfg, Or(std::move(cb)));
        }>("TweenHidePanel")
        .Method<&UIPanelTweenAnimComponent::GetTweenShowAnimComponent>("GetTweenShowAnimComponent")
        .Method<&UIPanelTweenAnimComponent::GetTweenHideAnimComponent>("GetTweenHideAnimComponent")
        .Method<[](UIPanelTweenAnimComponent& c, bool isShow, OptComplete cb) { c.PlayAnimation(isShow, Or(std::move(cb))); }>(
            "PlayAnimation")
        .Method<&UIPanelTweenAnimComponent::OnAnimationComplete>("OnAnimationComplete");

    // The entry and the id are read-only because TweenShowPanel sets them; before the first such
    // call the entry is absent and the id is 0. IsShow is a plain property: writing it runs no
    // show or close step, yet it changes which panels UIManager counts as shown.
    lua.Bind<BasePanel>("BasePanel")
        .Base<LuaComponent>()
        .Property<&BasePanel::IsShow>("IsShow")
        .Property<&BasePanel::mShowTime>("mShowTime")
        .ReadOnly<[](const BasePanel& p) { return p.mUIConfig; }>("mUIConfig")
        .ReadOnly<[](const BasePanel& p) { return p.mUIType(); }>("mUIType")
        .Method<[](BasePanel& p, PanelParams param) { p.ShowPanel(std::move(param)); }>("ShowPanel")
        .Method<[](BasePanel& p, PanelParams param) { p.UpdatePanel(std::move(param)); }>("UpdatePanel")
        .Method<[](BasePanel& p, Node* go) { p.OnBackBtnClick(go); }>("OnBackBtnClick")
        .Method<[](BasePanel& p, const MainUIConfig& cfg, OptComplete cb) { p.TweenShowPanel(cfg, Or(std::move(cb))); }>(
            "TweenShowPanel")
        .Method<[](BasePanel& p, OptClose cb) { p.ClosePanel(Or(std::move(cb))); }>("ClosePanel");

    // Inherits the panel's methods through its base, so only the frame's own references are added.
    // CommontUserInfoWidgetPrefab is null for every frame.
    lua.Bind<CommonUIFramePanel>("CommonUIFramePanel")
        .Base<BasePanel>()
        .Property<&CommonUIFramePanel::BackButton>("BackButton")
        .Property<&CommonUIFramePanel::PanelNameText>("PanelNameText")
        .ReadOnly<[](const CommonUIFramePanel& p) { return p.CommontUserInfoWidgetPrefab(); }>("CommontUserInfoWidgetPrefab");

    // Adds no members of its own; the binding gives scripts the type and what it inherits from
    // Component.
    lua.Bind<UIFrameUserInfoWidget>("UIFrameUserInfoWidget").Base<engine::Component>();

    // ShowPanel is bound twice. The form with only an id and a callback hides all other shown
    // panels first; the longer form lets the script decide with a flag and pass parameters on to
    // the panel.
    lua.Bind<UIManager>("UIManager")
        .Base<engine::Component>()
        .StaticProperty<&UIManager::Instance>("Instance")
        .ReadOnly<[](const UIManager& m) {
            // Builds a new map at each read, so a script that changes the result does not touch
            // the manager. The references become plain pointers, and a panel that was destroyed
            // but is still listed appears under its id with null.
            std::map<int, BasePanel*> out;
            for (const auto& [id, ref] : m.mPanelDic) out[id] = ref.get();
            return out;
        }>("mPanelDic")
        .Property<&UIManager::mCanvas>("mCanvas")
        .Property<&UIManager::mUICamera>("mUICamera")
        .Property<&UIManager::BackPanelRoot>("BackPanelRoot")
        .Property<&UIManager::MidlePanelRoot>("MidlePanelRoot")
        .Property<&UIManager::FrontPanelRoot>("FrontPanelRoot")
        .Property<&UIManager::ReleasePanelTime>("ReleasePanelTime")
        .Method<[](UIManager& m, int type, OptComplete cb) { m.ShowPanel(type, Or(std::move(cb))); }>("ShowPanel")
        .Method<[](UIManager& m, int type, bool hideAll, OptComplete cb, PanelParams param) {
            // The parameters travel unchanged to the panel's script, where each element becomes
            // one argument.
            m.ShowPanel(type, hideAll, Or(std::move(cb)), std::move(param));
        }>("ShowPanel")
        .Method<[](UIManager& m, int type, bool hideAll, PanelParams param) { m.ForceShowPanel(type, hideAll, std::move(param)); }>(
            "ForceShowPanel")
        .Method<&UIManager::IsPanelShow>("IsPanelShow")
        .Method<&UIManager::LoadPanelInMemory>("LoadPanelInMemory")
        .Method<[](UIManager& m, int type, PanelParams param) { m.UpdateMessageToPanel(type, std::move(param)); }>(
            "UpdateMessageToPanel")
        .Method<[](UIManager& m, int type, OptClose cb) { m.CloseUIPanel(type, Or(std::move(cb))); }>("CloseUIPanel")
        .Method<[](UIManager& m, int type, OptClose cb) { m.ForceCloseUIPanel(type, Or(std::move(cb))); }>("ForceCloseUIPanel")
        .Method<[](UIManager& m, OptComplete cb) { m.CloseAllUIPanel(Or(std::move(cb))); }>("CloseAllUIPanel")
        .Method<&UIManager::ReleaseAllUnShowUIPanel>("ReleaseAllUnShowUIPanel")
        .Method<[](UIManager& m) {
            // A list of its own is needed because GetTouchUIObj returns a buffer that the manager
            // clears at its next call. Scripts get the nodes alone, without the other hit data.
            std::vector<Node*> hits;  // the nodes hit, front first
            for (const auto& r : m.GetTouchUIObj()) hits.push_back(r.gameObject.get());
            return hits;
        }>("GetTouchUIObj")
        .Method<&UIManager::WorldToUIPoint>("WorldToUIPoint")
        .Method<&UIManager::TouchWorldPos>("TouchWorldPos");
}
