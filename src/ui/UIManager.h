#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Callbacks.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/EventSystem.h"
#include "lua/ConfigManager.h"
#include "ui/BasePanel.h"

namespace engine {
class Camera;
class NodeTemplate;
class Transform;
namespace ui {
class Canvas;
}
}

namespace Zentrik::Game {

// The panel manager on the UI root: loads panels by id (template, layer and animations from the
// panel table), shows them, hides the panels before them, closes and destroys them. Every loaded
// panel stays in mPanelDic until it is released.
class UIManager : public engine::Component {
public:
    const char* TypeName() const override { return "UIManager"; }

    static UIManager* Instance() { return instance_.get(); }

    std::map<int, engine::Ref<BasePanel>> mPanelDic;
    engine::Ref<engine::ui::Canvas> mCanvas;
    engine::Ref<engine::Camera> mUICamera;
    engine::Ref<engine::Transform> BackPanelRoot, MidlePanelRoot, FrontPanelRoot;
    int UIFramType = 1;
    engine::Ref<engine::ui::GraphicRaycaster> mGraphicRaycaster;
    float ReleasePanelTime = 120.0f;
    std::vector<engine::Ref<BasePanel>> ReleasePanelGroup;
    std::vector<engine::ui::RaycastResult> ResultAppendList;
    std::vector<int> WaitToShowPanel;
    std::map<std::string, std::shared_ptr<engine::NodeTemplate>> PanelPrefabDic;

    void ShowPanel(int type, CompleteDelegate completeCallBack);
    // Shows panel `type`; with isHideAllUI it first hides every shown panel and shows this one when
    // all have reported their hide (a later hide-all request drops this one).
    void ShowPanel(int type, bool isHideAllUI, CompleteDelegate completeCallBack, PanelParams param);
    void ForceShowPanel(int type, bool isHideAllUI, PanelParams param);
    bool IsPanelShow(int type) const;
    void LoadPanelInMemory(int type, bool isLoadToScenes);
    void UpdateMessageToPanel(int uiType, PanelParams param);
    void CloseUIPanel(int type, ClosePanelCompleteDelegate callBack);
    void ForceCloseUIPanel(int type, ClosePanelCompleteDelegate callBack);
    void CloseAllUIPanel(CompleteDelegate callBack);
    void ReleaseAllUnShowUIPanel();
    // The UI elements under the pointer, front first: always the list ResultAppendList, refilled.
    std::vector<engine::ui::RaycastResult>& GetTouchUIObj();
    engine::Vector3 WorldToUIPoint(engine::Vector3 worldGoposition) const;
    engine::Vector3 TouchWorldPos() const;

    BasePanel* ShowUIPanel(int type, const MainUIConfig& showConfig, CompleteDelegate completeCallBack, PanelParams parame);
    void ShowUIFramePanel(BasePanel* showPanel);
    BasePanel* LoadPanelByType(const MainUIConfig& showConfig);
    engine::Transform* GetPanelRoot(const MainUIConfig& showConfig) const;
    void ReleasePanel(BasePanel* panel);

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;

protected:
    void Awake() override;

private:
    static const MainUIConfig& Entry(int type);
    BasePanel* Loaded(int type) const;
    std::vector<std::pair<int, BasePanel*>> ShownPanels() const;
    std::shared_ptr<engine::NodeTemplate> LoadTemplate(const std::string& path);
    static engine::Vector2 PointerPosition();

    static inline engine::Ref<UIManager> instance_;
};

// Registers UIManager for templates. Idempotent.
void RegisterUIManagerComponent();

} // namespace Zentrik::Game
