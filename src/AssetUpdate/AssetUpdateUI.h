#pragma once
#include <memory>
#include <string>

#include "AssetUpdate/AssetUpdateMgr.h"
#include "engine/Component.h"
#include "engine/Delegate.h"

namespace engine::ui {
class Text;
class Slider;
class Button;
} // namespace engine::ui

namespace Bundle {

using ClickDelegate = engine::Delegate<void(bool flag)>;

// The update screen's two-button question panel. Template fields: "tipsText" (node with the
// text label), "confirmBtn" and "cancelBtn" (button nodes), paths relative to the template root.
class AssetUpdateMsgPanel : public engine::Component {
public:
    const char* TypeName() const override { return "AssetUpdateMsgPanel"; }
    void ShowTips(const std::string& msg, ClickDelegate callback);
    void OnConfirmBtnClick();
    void OnCancelBtnClick();

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;

    ClickDelegate OnClickCallback;
    engine::Ref<engine::ui::Text> TipsText;
    engine::Ref<engine::Node> ConfirmBtn;
    engine::Ref<engine::Node> CancelBtn;

protected:
    void Awake() override;

private:
    void Answer(bool flag);
};

// The update screen: turns the update's messages into a progress label and bar and into
// questions on its message panel, and hands control back when the update is complete.
// Template field: "msgPanel" (the node with the AssetUpdateMsgPanel).
class AssetUpdateUI : public engine::Component {
public:
    const char* TypeName() const override { return "AssetUpdateUI"; }
    void BeginCheckAsset(bool isShowUpdateTips, const std::string& serverUrl, VoidActionCallBack finishCallBack);
    void UpdateShowInfo(UpdateAssetMsgType logMsgType, const std::string& msg, float progress, const std::any& param);
    void OnDownLoadComplete();

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;

    engine::Ref<AssetUpdateMsgPanel> mAssetUpdateMsgPanel;
    engine::Ref<engine::ui::Text> mProgressText;
    engine::Ref<engine::ui::Slider> mProgressSlider;
    engine::Ref<engine::Node> mProgress;
    VoidActionCallBack FinishCallBack;
    std::unique_ptr<AssetUpdateMgr> mAssetUpdateMgr;
    bool IsShowUpdateTips = true;

protected:
    void Awake() override;
};

// Registers the update screen's component types for templates.
void RegisterUpdateComponents();

} // namespace Bundle
