/*
 * Show and hide requests take the same route: the scripted component kept from an earlier request
 * or found now, then the node's animator, then an immediate call of the callback. A script
 * receives the callback itself, while for the animator it waits in FinishCallBack until
 * OnAnimationComplete runs it. Awake must have run before the animator route can be taken, because
 * it fills the reference which that route tests.
 */
#include "ui/UIPanelTweenAnim.h"

#include "engine/HostError.h"
#include "engine/Node.h"
#include "engine/anim/Animator.h"

namespace {

template <class Kind>
Kind* GetKind(engine::Node* go, const std::string& path) {
    if (!go) throw engine::HostError("panel animation: no node given");
    // An existing component wins and path is then ignored: after a first call with script A, a
    // call with script B on the same node still returns the component running A.
    if (Kind* existing = go->GetComponent<Kind>()) return existing;
    Kind* c = go->AddComponent<Kind>();
    c->LuaFilePath = path;
    c->RunLuaFile(path);
    return c;
}

template <class Kind>
void CallTweenGo(Kind& kind, CompleteDelegate callBack) {
    // The function is looked up on the first call and kept, so a TweenGo that the script assigns
    // to its table later is not picked up by this component.
    if (!kind.TweenGoFun) kind.TweenGoFun = kind.LuaModule().template Get<luabind::LuaFunction>("TweenGo");
    if (!kind.TweenGoFun)
        throw engine::HostError("panel animation script " + kind.LuaFilePath + " has no function \"TweenGo\"");
    if (callBack)
        kind.TweenGoFun.Call(callBack);
    else
        kind.TweenGoFun.Call(nullptr);
}


} // namespace

BasePanelTweenShowAnimType* BasePanelTweenShowAnimType::Get(engine::Node* go, const std::string& path) {
    return GetKind<BasePanelTweenShowAnimType>(go, path);
}
void BasePanelTweenShowAnimType::TweenGo(CompleteDelegate callBack) { CallTweenGo(*this, std::move(callBack)); }

BasePanelTweenHideAnimType* BasePanelTweenHideAnimType::Get(engine::Node* go, const std::string& path) {
    return GetKind<BasePanelTweenHideAnimType>(go, path);
}
void BasePanelTweenHideAnimType::TweenGo(CompleteDelegate callBack) { CallTweenGo(*this, std::move(callBack)); }

void UIPanelTweenAnimComponent::Awake() { animator = engine::Ref<engine::Animator>(node()->GetComponent<engine::Animator>()); }

engine::Animator* UIPanelTweenAnimComponent::Animator() const { return animator.get(); }

BasePanelTweenShowAnimType* UIPanelTweenAnimComponent::GetTweenShowAnimComponent(const MainUIConfig& config) {
    int key = config.ShowAnimType();
    if (key <= 0) return nullptr;
    const auto& kinds = ConfigManager::Instance()->UIAnimTypeConfigDic();
    auto it = kinds.find(key);
    if (it == kinds.end()) throw engine::HostError("unknown panel animation kind " + std::to_string(key));
    return BasePanelTweenShowAnimType::Get(node(), it->second.LuaFilePath());
}

BasePanelTweenHideAnimType* UIPanelTweenAnimComponent::GetTweenHideAnimComponent(const MainUIConfig& config) {
    int key = config.HideAnimType();
    if (key <= 0) return nullptr;
    const auto& kinds = ConfigManager::Instance()->UIAnimTypeConfigDic();
    auto it = kinds.find(key);
    if (it == kinds.end()) throw engine::HostError("unknown panel animation kind " + std::to_string(key));
    return BasePanelTweenHideAnimType::Get(node(), it->second.LuaFilePath());
}

void UIPanelTweenAnimComponent::TweenShowPanel(const MainUIConfig& uiConfig, CompleteDelegate callBack) {
    // Once this reference is filled, uiConfig is no longer consulted. With a kind of 0 it stays
    // empty, so each call asks again and falls through to the animator.
    if (!mTweenShowPanelAnim.get())
        mTweenShowPanelAnim = engine::Ref<BasePanelTweenShowAnimType>(GetTweenShowAnimComponent(uiConfig));
    if (BasePanelTweenShowAnimType* scripted = mTweenShowPanelAnim.get()) {
        scripted->TweenGo(std::move(callBack));
        return;
    }
    // Without a callback the animator's "Show" value stays as it was; only the scripted route
    // above runs with an empty callback.
    if (!callBack) return;
    if (Animator()) {
        PlayAnimation(true, std::move(callBack));
        return;
    }
    callBack();
}

void UIPanelTweenAnimComponent::TweenHidePanel(const MainUIConfig& uiConfig, CompleteDelegate callBack) {
    // Kept apart from the show component, so one node can carry a show script and a hide script,
    // each with its own TweenGo.
    if (!mTweenHidePanelAnim.get())
        mTweenHidePanelAnim = engine::Ref<BasePanelTweenHideAnimType>(GetTweenHideAnimComponent(uiConfig));
    if (BasePanelTweenHideAnimType* scripted = mTweenHidePanelAnim.get()) {
        scripted->TweenGo(std::move(callBack));
        return;
    }
    if (!callBack) return;
    if (Animator()) {
        PlayAnimation(false, std::move(callBack));
        return;
    }
    callBack();
}

void UIPanelTweenAnimComponent::PlayAnimation(bool isShow, CompleteDelegate callBack) {
    engine::Animator* a = Animator();
    if (!a) throw engine::HostError("panel " + node()->GetName() + " has no animator");
    a->speed = 1.f;
    a->SetBool("Show", isShow);
    // This replaces a callback that is still waiting: if a hide starts before the show's end
    // event, the show's callback is dropped uncalled.
    FinishCallBack = std::move(callBack);
}

void UIPanelTweenAnimComponent::OnAnimationComplete() {
    if (FinishCallBack) {
        CompleteDelegate call = FinishCallBack;  // a callback that starts the next animation may replace it
        call();
    }
}
