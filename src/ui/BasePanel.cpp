/*
 * Runs a panel's life by forwarding each step to a function of its script and by handing the show
 * and hide motion to an animation component. ShowPanel fetches the script functions, and the end
 * of ClosePanel drops them again, so between the two a step is a plain call and outside them it
 * does nothing. TweenShowPanel has to run before ClosePanel, because it stores the entry and the
 * animation component that hiding needs. IsShow marks the state and changes at the start of each
 * step, not at the end of its animation.
 */
#include "ui/BasePanel.h"

#include <nlohmann/json.hpp>

#include "engine/ComponentRegistry.h"
#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/anim/SendMessage.h"
#include "engine/ui/Text.h"
#include "ui/UIManager.h"
#include "ui/UIPanelTweenAnim.h"

namespace {

// An empty function is skipped, so a script may leave out any step. No parameters at all and an
// empty list both reach the script as a call without arguments.
void CallWith(const luabind::LuaFunction& fn, const PanelParams& param) {
    if (!fn) return;
    if (param)
        fn.CallArray(*param);
    else
        fn.Call();
}

// Climbs from n towards root and puts each name in front: for Back under Top under root, the path
// is "Back", then "Top/Back". The root itself gives an empty path, and so does a node outside a
// non-null root.
std::string PathBelow(const engine::Node* n, const engine::Node* root) {
    std::string path;
    for (; n && n != root; n = n->GetParent()) path = path.empty() ? n->GetName() : n->GetName() + "/" + path;
    return n == root ? path : std::string();
}

} // namespace

void BasePanel::ShowPanel(PanelParams param) {
    if (!IsShow) {
        // Set before any script code runs, so a ShowPanel made from inside the script's own
        // handler takes the short branch below instead of repeating the set-up.
        IsShow = true;
        mShowTime = static_cast<float>(engine::Runtime::Get().time.realtimeSinceStartup);
        node()->SetActive(true);
        node()->SetAsLastSibling();
        const luabind::LuaTable& m = mLuaModule;
        ShowPanelCall = m.Get<luabind::LuaFunction>("ShowPanel");
        GetUIDataCall = m.Get<luabind::LuaFunction>("GetUIData");
        AddUIEventCall = m.Get<luabind::LuaFunction>("AddUIEvent");
        TweenShowPanselCompleteCall = m.Get<luabind::LuaFunction>("OnTweenShowPanelComplete");
        RemoveUIEventCall = m.Get<luabind::LuaFunction>("RemoveUIEvent");
        UpdatePanelCall = m.Get<luabind::LuaFunction>("UpdatePanel");
        BackBtnClickCall = m.Get<luabind::LuaFunction>("OnBackBtnClick");
        CallWith(ShowPanelCall, param);
        GetUIData();
        AddUIEvent();
    } else {
        CallWith(ShowPanelCall, param);
    }
}

void BasePanel::GetUIData() {
    if (GetUIDataCall) GetUIDataCall.Call();
}
void BasePanel::AddUIEvent() {
    if (AddUIEventCall) AddUIEventCall.Call();
}
void BasePanel::OnTweenShowPanelComplete() {
    if (TweenShowPanselCompleteCall) TweenShowPanselCompleteCall.Call();
}
void BasePanel::RemoveUIEvent() {
    if (RemoveUIEventCall) RemoveUIEventCall.Call();
}
void BasePanel::UpdatePanel(PanelParams param) { CallWith(UpdatePanelCall, param); }

void BasePanel::OnBackBtnClick(engine::Node* go) {
    // The table goes first, so a script function declared with a colon receives it as self.
    if (BackBtnClickCall) BackBtnClickCall.Call(mLuaModule, go);
}

void BasePanel::TweenShowPanel(const MainUIConfig& UIConfig, CompleteDelegate completeCallBack) {
    // Kept as a copy because the hide animation, which may start much later, is played from the
    // same entry.
    mUIConfig = UIConfig;
    UIPanelTweenAnimComponent* anim = mUIPanelTweenAnimComponent.get();
    if (!anim) {
        anim = node()->AddComponent<UIPanelTweenAnimComponent>();
        mUIPanelTweenAnimComponent = engine::Ref<UIPanelTweenAnimComponent>(anim);
    }
    // The animation can outlive the panel, so the callback holds a Ref and tests it. The script
    // hears of the end before the caller does.
    engine::Ref<BasePanel> self(this);
    anim->TweenShowPanel(UIConfig, CompleteDelegate([self, completeCallBack] {
        if (BasePanel* p = self.get()) p->OnTweenShowPanelComplete();
        if (completeCallBack) completeCallBack();
    }));
}

void BasePanel::ClosePanel(ClosePanelCompleteDelegate callBack) {
    // Cleared before the animation starts, so the panel already counts as hidden while it is still
    // moving out.
    IsShow = false;
    RemoveUIEvent();
    engine::Ref<BasePanel> self(this);
    TweenHideUIPanel(CompleteDelegate([self, callBack] {
        // A scripted animation may end after the panel was destroyed: the caller still hears of it.
        BasePanel* p = self.get();
        if (p) {
            // Released only now, because RemoveUIEvent above still needed its function. From here
            // on, an UpdatePanel reaches no script code until the next show.
            p->ReleasePanelFunctions();
            p->node()->SetActive(false);
        }
        if (callBack) callBack(p);
    }));
}

void BasePanel::TweenHideUIPanel(CompleteDelegate callBack) {
    UIPanelTweenAnimComponent* anim = mUIPanelTweenAnimComponent.get();
    if (!anim || !mUIConfig)
        throw engine::HostError("panel " + node()->GetName() + " was never shown with its animation and cannot close");
    anim->TweenHidePanel(*mUIConfig, std::move(callBack));
}

void BasePanel::OnAnimationFinish() {
    if (UIPanelTweenAnimComponent* anim = mUIPanelTweenAnimComponent.get()) anim->OnAnimationComplete();
}

void BasePanel::ReleasePanelFunctions() {
    ShowPanelCall = GetUIDataCall = AddUIEventCall = TweenShowPanselCompleteCall = RemoveUIEventCall = UpdatePanelCall =
        BackBtnClickCall = {};
}

void CommonUIFramePanel::Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) {
    BasePanel::Deserialize(fields, ctx);
    // A missing or non-string key leaves the field as it was; a path that finds no node stores an
    // empty reference.
    if (auto it = fields.find("BackButton"); it != fields.end() && it->is_string())
        BackButton = engine::Ref<engine::Node>(ctx.FindNode(it->get<std::string>()));
    if (auto it = fields.find("PanelNameText"); it != fields.end() && it->is_string()) {
        engine::Node* n = ctx.FindNode(it->get<std::string>());
        PanelNameText = engine::Ref<engine::ui::Text>(n ? n->GetComponent<engine::ui::Text>() : nullptr);
    }
}

void CommonUIFramePanel::Serialize(nlohmann::json& fields, const engine::Node* root) const {
    BasePanel::Serialize(fields, root);
    // Only live references are written, as paths relative to root, the form Deserialize reads
    // back.
    if (engine::Node* b = BackButton.get()) fields["BackButton"] = PathBelow(b, root);
    if (engine::ui::Text* t = PanelNameText.get()) fields["PanelNameText"] = PathBelow(t->node(), root);
}

void RegisterUiComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::ComponentRegistry::Register<BasePanel>("BasePanel");
    engine::ComponentRegistry::Register<CommonUIFramePanel>("CommonUIFramePanel");
    engine::ComponentRegistry::Register<UIFrameUserInfoWidget>("UIFrameUserInfoWidget");
    engine::ComponentRegistry::Register<UIPanelTweenAnimComponent>("UIPanelTweenAnimComponent");
    engine::ComponentRegistry::Register<BasePanelTweenShowAnimType>("BasePanelTweenShowAnimType");
    engine::ComponentRegistry::Register<BasePanelTweenHideAnimType>("BasePanelTweenHideAnimType");
    engine::Messages::Register<BasePanel>("OnAnimationFinish", &BasePanel::OnAnimationFinish);
    Zentrik::Game::RegisterUIManagerComponent();
}
