#pragma once
#include <optional>
#include <vector>

#include "core/Callbacks.h"
#include "engine/Delegate.h"
#include "lua/ConfigManager.h"
#include "lua/LuaComponent.h"

namespace engine {
class Node;
namespace ui { class Text; }
}

class BasePanel;
class UIPanelTweenAnimComponent;

// Receives the panel that finished hiding (none when there was none, or it was destroyed).
using ClosePanelCompleteDelegate = engine::Delegate<void(BasePanel*)>;
// A panel's arguments: each element is passed to the script function as its own argument.
using PanelParams = std::optional<std::vector<luabind::Any>>;

class InterfacePanel {
public:
    virtual ~InterfacePanel() = default;
    virtual void ShowPanel(PanelParams param) = 0;
    virtual void UpdatePanel(PanelParams param) = 0;
    virtual void ClosePanel(ClosePanelCompleteDelegate callBack) = 0;
};

// One screen or dialog driven by its script. On top of the script-table life steps, the script's
// "ShowPanel", "GetUIData", "AddUIEvent", "OnTweenShowPanelComplete", "RemoveUIEvent",
// "UpdatePanel" and "OnBackBtnClick" are looked up at each first show, called as the panel is
// shown, updated and closed, and released at the end of each close. Only "OnBackBtnClick" gets
// the script table (then the node passed in); the others get the parameters alone.
class BasePanel : public LuaComponent, public InterfacePanel {
public:
    const char* TypeName() const override { return "BasePanel"; }

    bool IsShow = false;
    float mShowTime = 0;
    std::optional<MainUIConfig> mUIConfig;
    engine::Ref<UIPanelTweenAnimComponent> mUIPanelTweenAnimComponent;
    luabind::LuaFunction ShowPanelCall, GetUIDataCall, AddUIEventCall, TweenShowPanselCompleteCall, RemoveUIEventCall,
        UpdatePanelCall, BackBtnClickCall;

    // The panel id: the ID of the panel's entry (0 before the first show).
    int mUIType() const { return mUIConfig ? mUIConfig->ID() : 0; }

    // Shows the panel (activated, drawn last in its layer, the script's "ShowPanel", "GetUIData"
    // and "AddUIEvent"), or only re-sends the parameters to "ShowPanel" when it is shown.
    void ShowPanel(PanelParams param) override;
    virtual void GetUIData();
    virtual void AddUIEvent();
    virtual void OnTweenShowPanelComplete();
    virtual void RemoveUIEvent();
    void UpdatePanel(PanelParams param) override;
    // Calls the script's "OnBackBtnClick"(table, go); scripts bind it to their back buttons.
    virtual void OnBackBtnClick(engine::Node* go);
    // Stores the entry and plays the show animation; then "OnTweenShowPanelComplete" and
    // `completeCallBack`.
    virtual void TweenShowPanel(const MainUIConfig& UIConfig, CompleteDelegate completeCallBack);
    // Hides the panel: "RemoveUIEvent" at once; when the hide animation has ended the panel
    // functions are released, the node deactivated and `callBack` given this panel. A panel never
    // shown through TweenShowPanel has no animation and cannot close (host error).
    void ClosePanel(ClosePanelCompleteDelegate callBack) override;
    virtual void TweenHideUIPanel(CompleteDelegate callBack);
    // Animation event at the end of the panel's animator clips.
    void OnAnimationFinish();

private:
    void ReleasePanelFunctions();
};

// The common frame shown around panels whose entry asks for it; its script does the work.
class CommonUIFramePanel : public BasePanel {
public:
    const char* TypeName() const override { return "CommonUIFramePanel"; }

    engine::Ref<engine::Node> BackButton;
    engine::Ref<engine::ui::Text> PanelNameText;
    engine::Node* CommontUserInfoWidgetPrefab() const { return nullptr; }

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;
};

// The frame's user-information area; it does nothing.
class UIFrameUserInfoWidget : public engine::Component {
public:
    const char* TypeName() const override { return "UIFrameUserInfoWidget"; }
};

// Registers the UI manager, the panel and panel-animation components for templates, and the animation event
// "OnAnimationFinish". Idempotent.
void RegisterUiComponents();
