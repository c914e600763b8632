#pragma once
#include <optional>

#include "core/Callbacks.h"
#include "engine/Component.h"
#include "lua/ConfigManager.h"
#include "lua/LuaComponent.h"

namespace engine {
class Animator;
class Node;
}

// A scripted show animation kind on a panel's node. Its script table provides "TweenGo", called
// with one callback that the script calls once the animation has ended.
class BasePanelTweenShowAnimType : public LuaComponent {
public:
    const char* TypeName() const override { return "BasePanelTweenShowAnimType"; }
    // The component of this kind on `go` (whatever its script); made and run from `path` if missing.
    static BasePanelTweenShowAnimType* Get(engine::Node* go, const std::string& path);
    // Calls the script's "TweenGo" with `callBack` (none passes nil). A script without one is an error.
    void TweenGo(CompleteDelegate callBack);

    luabind::LuaFunction TweenGoFun;
};

// The same for hide animations.
class BasePanelTweenHideAnimType : public LuaComponent {
public:
    const char* TypeName() const override { return "BasePanelTweenHideAnimType"; }
    static BasePanelTweenHideAnimType* Get(engine::Node* go, const std::string& path);
    void TweenGo(CompleteDelegate callBack);

    luabind::LuaFunction TweenGoFun;
};

// Plays a panel's show and hide animations: the scripted kind named by the panel's entry, else
// the node's animator (boolean "Show"; its clips end with an "OnAnimationFinish" event), else
// nothing. The callback runs when the animation has ended, at once when there is none.
class UIPanelTweenAnimComponent : public engine::Component {
public:
    const char* TypeName() const override { return "UIPanelTweenAnimComponent"; }

    void TweenShowPanel(const MainUIConfig& uiConfig, CompleteDelegate callBack);
    void TweenHidePanel(const MainUIConfig& uiConfig, CompleteDelegate callBack);
    // The scripted animation for the entry's kind, or none for a kind of 0 or less. A kind that
    // the animation table lacks is an error.
    BasePanelTweenShowAnimType* GetTweenShowAnimComponent(const MainUIConfig& config);
    BasePanelTweenHideAnimType* GetTweenHideAnimComponent(const MainUIConfig& config);
    // Starts the animator's show (true) or hide animation; `callBack` runs at its end event.
    void PlayAnimation(bool isShow, CompleteDelegate callBack);
    // The animator animation has ended: calls the last PlayAnimation callback (kept for later events).
    void OnAnimationComplete();

    engine::Animator* Animator() const;

    engine::Ref<engine::Animator> animator;
    engine::Ref<BasePanelTweenShowAnimType> mTweenShowPanelAnim;
    engine::Ref<BasePanelTweenHideAnimType> mTweenHidePanelAnim;
    CompleteDelegate FinishCallBack;

protected:
    void Awake() override;
};
