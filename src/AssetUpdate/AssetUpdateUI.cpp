/*
 * Shows an update's messages and carries the user's answers back to it. AssetUpdateUI owns the
 * AssetUpdateMgr and receives its messages in UpdateShowInfo, which either moves the label and bar
 * or asks a question on AssetUpdateMsgPanel. The panel passes the answer to a callback that
 * confirms the download, retries, runs one of the supplied actions or quits. On completion the
 * bundles are reloaded and, after a short delay, FinishCallBack runs.
 */
#include "AssetUpdate/AssetUpdateUI.h"

#include <nlohmann/json.hpp>

#include "AssetUpdate/BundleCommon.h"
#include "bundles/AssetBundleLoad.h"
#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/FrameTask.h"
#include "engine/Log.h"
#include "engine/TextFormat.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/TemplateFields.h"
#include "engine/ui/Text.h"

namespace Bundle {

namespace fields = engine::ui::fields;

// ---- message panel ---------------------------------------------------------------------------

void AssetUpdateMsgPanel::Awake() {
    // Listeners are attached here only, so the button references must be set before Awake. A
    // missing node or one without a Button is skipped.
    if (auto* n = ConfirmBtn.get())
        if (auto* b = n->GetComponent<engine::ui::Button>()) b->onClick.AddListener([this] { OnConfirmBtnClick(); });
    if (auto* n = CancelBtn.get())
        if (auto* b = n->GetComponent<engine::ui::Button>()) b->onClick.AddListener([this] { OnCancelBtnClick(); });
}

// The panel holds one question at a time: a second call replaces the text and the callback, and
// the first question then gets no answer.
void AssetUpdateMsgPanel::ShowTips(const std::string& msg, ClickDelegate callback) {
    if (auto* t = TipsText.get()) t->SetText(msg);
    OnClickCallback = std::move(callback);
    node()->SetActive(true);
}

void AssetUpdateMsgPanel::Answer(bool flag) {
    // Runs a copy, so the callback stays alive even if it changes OnClickCallback while it is
    // running.
    auto cb = OnClickCallback;
    if (cb) cb(flag);
    node()->SetActive(false);
}

void AssetUpdateMsgPanel::OnConfirmBtnClick() { Answer(true); }
void AssetUpdateMsgPanel::OnCancelBtnClick() { Answer(false); }

// A button field that is absent or not a string leaves its reference as it was.
void AssetUpdateMsgPanel::Deserialize(const nlohmann::json& f, const engine::TemplateContext& ctx) {
    if (auto* t = fields::ComponentAt<engine::ui::Text>(f, "tipsText", ctx)) TipsText = engine::Ref<engine::ui::Text>(t);
    if (auto it = f.find("confirmBtn"); it != f.end() && it->is_string())
        ConfirmBtn = engine::Ref<engine::Node>(ctx.FindNode(it->get<std::string>()));
    if (auto it = f.find("cancelBtn"); it != f.end() && it->is_string())
        CancelBtn = engine::Ref<engine::Node>(ctx.FindNode(it->get<std::string>()));
}

// Writes the keys that Deserialize reads, as paths relative to root. A button without such a path
// is left out.
void AssetUpdateMsgPanel::Serialize(nlohmann::json& f, const engine::Node* root) const {
    fields::WriteRef(f, "tipsText", TipsText.get(), root);
    if (auto p = fields::RelativePath(root, ConfirmBtn.get())) f["confirmBtn"] = *p;
    if (auto p = fields::RelativePath(root, CancelBtn.get())) f["cancelBtn"] = *p;
}

// ---- update screen ---------------------------------------------------------------------------

void AssetUpdateUI::Awake() {
    // The label and the slider are found by node name, not through template fields. If one is
    // missing, UpdateShowInfo skips that part of the display.
    if (auto* n = node()->FindDescendant("Text_Progress")) mProgressText = engine::Ref<engine::ui::Text>(n->GetComponent<engine::ui::Text>());
    if (auto* n = node()->FindDescendant("Slider")) {
        mProgress = engine::Ref<engine::Node>(n);
        mProgressSlider = engine::Ref<engine::ui::Slider>(n->GetComponent<engine::ui::Slider>());
    }
    // Created here and used unchecked by BeginCheckAsset, which therefore must not be called
    // before Awake.
    mAssetUpdateMgr = std::make_unique<AssetUpdateMgr>();
    mAssetUpdateMgr->SetDownLoadCallBack(DownLoadProgressDelegate::Bind(this, &AssetUpdateUI::UpdateShowInfo),
                                         VoidActionCallBack::Bind(this, &AssetUpdateUI::OnDownLoadComplete));
}

void AssetUpdateUI::BeginCheckAsset(bool isShowUpdateTips, const std::string& serverUrl, VoidActionCallBack finishCallBack) {
    // Both values are stored before the update starts, since its messages and its completion
    // depend on them.
    IsShowUpdateTips = isShowUpdateTips;
    FinishCallBack = std::move(finishCallBack);
    mAssetUpdateMgr->BeginUpdate(serverUrl);
}

// What param holds depends on the message type: the size data, a single retry action, a list of
// actions, or nothing that is read.
void AssetUpdateUI::UpdateShowInfo(UpdateAssetMsgType type, const std::string& msg, float progress, const std::any& param) {
    const auto& texts = BundleCommon::LoadGameResData().mUpdateMsgData;
    auto* panel = mAssetUpdateMsgPanel.get();
    switch (type) {
    case UpdateAssetMsgType::DownLoadAsset:
    case UpdateAssetMsgType::UpdateValue:
        if (auto* t = mProgressText.get()) t->SetText(msg);
        if (auto* s = mProgressSlider.get()) s->SetValue(progress);
        break;
    case UpdateAssetMsgType::DownLoadAssetSizeShow: {
        // This form of the cast throws if param holds another type, unlike the pointer casts
        // below, which give null.
        auto size = std::any_cast<std::shared_ptr<DownloadAssetSizeCaculate>>(param);
        // With the question turned off the download is confirmed at once, and no panel is needed.
        if (!IsShowUpdateTips) {
            mAssetUpdateMgr->ConfirmUpdate(size);
            break;
        }
        if (!panel) break;
        // Capturing the shared pointer keeps the entry list alive until the user answers.
        panel->ShowTips(engine::FormatComposite(texts.SizeTips, {size->AllFileSize()}), [this, size](bool ok) {
            if (ok) mAssetUpdateMgr->ConfirmUpdate(size);
            else engine::Application::Quit();
        });
        break;
    }
    case UpdateAssetMsgType::DownLoadAssetFailed: {
        VoidActionCallBack retry;
        if (auto* r = std::any_cast<VoidActionCallBack>(&param)) retry = *r;
        if (!panel) break;
        // The action restarts whichever stage sent the message: the comparison from its beginning,
        // or the download with its failed entries.
        panel->ShowTips(texts.NetErrorTips, [retry](bool ok) {
            if (!ok) engine::Application::Quit();
            else if (retry) retry();
        });
        break;
    }
    case UpdateAssetMsgType::UpdateMsgBox: {
        std::vector<VoidActionCallBack> actions;
        if (auto* a = std::any_cast<std::vector<VoidActionCallBack>>(&param)) actions = *a;
        if (!panel) break;
        panel->ShowTips(msg, [actions](bool ok) {
            // Confirm runs action 0 and cancel runs action 1. With a list of one action, cancel
            // merely closes the panel.
            size_t i = ok ? 0 : 1;
            if (i < actions.size() && actions[i]) actions[i]();
        });
        break;
    }
    default:
        break;
    }
}

namespace {
// The callback is read after the wait, so one set during that half second is the one called. The
// copy keeps it alive while it runs.
engine::FrameTask FinishAfterDelay(AssetUpdateUI* ui) {
    co_await engine::WaitSeconds{0.5f};
    auto cb = ui->FinishCallBack;
    if (cb) cb();
}
} // namespace

void AssetUpdateUI::OnDownLoadComplete() {
    // Reloading comes before the finish callback, so whoever takes over there finds the reload
    // already requested.
    AssetBundleLoad::Instance().ReLoadAssetBundle();
    StartTask(FinishAfterDelay(this));
}

void AssetUpdateUI::Deserialize(const nlohmann::json& f, const engine::TemplateContext& ctx) {
    if (auto* p = fields::ComponentAt<AssetUpdateMsgPanel>(f, "msgPanel", ctx))
        mAssetUpdateMsgPanel = engine::Ref<AssetUpdateMsgPanel>(p);
}

void AssetUpdateUI::Serialize(nlohmann::json& f, const engine::Node* root) const {
    fields::WriteRef(f, "msgPanel", mAssetUpdateMsgPanel.get(), root);
}

// Each factory makes sure the node has a RectTransform before adding its component. The type tests
// use dynamic_cast, so classes derived from these two would match as well.
void RegisterUpdateComponents() {
    engine::ComponentRegistry::Register(engine::ComponentRegistry::Entry{
        "AssetUpdateUI",
        [](engine::Node& n) -> engine::Component* {
            engine::ui::EnsureRectTransform(&n);
            return n.AddComponent<AssetUpdateUI>();
        },
        [](const engine::Component& c) { return dynamic_cast<const AssetUpdateUI*>(&c) != nullptr; }});
    engine::ComponentRegistry::Register(engine::ComponentRegistry::Entry{
        "AssetUpdateMsgPanel",
        [](engine::Node& n) -> engine::Component* {
            engine::ui::EnsureRectTransform(&n);
            return n.AddComponent<AssetUpdateMsgPanel>();
        },
        [](const engine::Component& c) { return dynamic_cast<const AssetUpdateMsgPanel*>(&c) != nullptr; }});
}

} // namespace Bundle
