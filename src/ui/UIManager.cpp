/*
 * Keeps at most one panel per id and turns requests by id into calls on that panel. A show looks
 * up the id's entry, may first hide the panels in view, instantiates the template if no live panel
 * exists, and then attaches the common frame if the entry asks for it. Closing only hides: the
 * panel stays in mPanelDic for the next show until one of the release calls destroys it.
 * WaitToShowPanel holds the id of a show that waits for others to hide, and a newer request
 * replaces it. Panels are held by Refs that turn null when a panel is destroyed elsewhere, so
 * lookups test for that.
 */
#include "ui/UIManager.h"

#include <nlohmann/json.hpp>

#include "engine/Asset.h"
#include "engine/ComponentRegistry.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "scriptutil/CommonTool.h"

namespace Zentrik::Game {

namespace {

// Joins node names with slashes on the way up to root: Front under Layers under root gives
// "Layers/Front". A node outside a non-null root gives an empty string.
std::string PathBelow(const engine::Node* n, const engine::Node* root) {
    std::string path;
    for (; n && n != root; n = n->GetParent()) path = path.empty() ? n->GetName() : n->GetName() + "/" + path;
    return n == root ? path : std::string();
}

// Gives an empty reference when the key is missing, is not a string, or names no node.
engine::Ref<engine::Transform> TransformAt(const nlohmann::json& f, const char* key, const engine::TemplateContext& ctx) {
    if (auto it = f.find(key); it != f.end() && it->is_string())
        if (engine::Node* n = ctx.FindNode(it->get<std::string>())) return engine::Ref<engine::Transform>(&n->transform());
    return {};
}

// One hide-all request waiting for the panels before it.
struct HideAllRequest {
    int type = 0;
    // A copy, so the later show does not depend on the configuration table staying unchanged while
    // panels hide.
    MainUIConfig showConfig;
    CompleteDelegate completeCallBack;
    PanelParams param;
    std::vector<std::pair<int, engine::Ref<BasePanel>>> collected;
    // How many of the collected panels have reported hidden; the show starts when this reaches the
    // size of `collected`.
    size_t reported = 0;
};

} // namespace

void UIManager::Awake() {
    instance_ = engine::Ref<UIManager>(this);
    node()->KeepAcrossScenes();
    // Looked up once here. On a node without a raycaster it stays empty, and GetTouchUIObj then
    // finds no hits.
    mGraphicRaycaster = engine::Ref<engine::ui::GraphicRaycaster>(node()->GetComponent<engine::ui::GraphicRaycaster>());
}

// Throws for an id the table does not hold, so callers can use the result without a test.
const MainUIConfig& UIManager::Entry(int type) {
    const auto& dic = ConfigManager::Instance()->MainUIConfigDic();
    auto it = dic.find(type);
    if (it == dic.end()) throw engine::HostError("no panel " + std::to_string(type) + " in the panel table");
    return it->second;
}

// Null covers two cases: the id was never loaded, or its panel has been destroyed since.
BasePanel* UIManager::Loaded(int type) const {
    auto it = mPanelDic.find(type);
    return it == mPanelDic.end() ? nullptr : it->second.get();
}

// Returns a snapshot, so callers can close panels in a loop even if a callback changes mPanelDic
// meanwhile. The pointers are plain ones; keep a Ref for use after the call.
std::vector<std::pair<int, BasePanel*>> UIManager::ShownPanels() const {
    std::vector<std::pair<int, BasePanel*>> out;
    for (const auto& [id, ref] : mPanelDic)
        if (BasePanel* p = ref.get(); p && p->IsShow) out.emplace_back(id, p);
    return out;
}

bool UIManager::IsPanelShow(int type) const {
    BasePanel* p = Loaded(type);
    return p && p->IsShow;
}

void UIManager::ShowPanel(int type, CompleteDelegate completeCallBack) { ShowPanel(type, true, std::move(completeCallBack), std::nullopt); }

void UIManager::ShowPanel(int type, bool isHideAllUI, CompleteDelegate completeCallBack, PanelParams param) {
    // For a panel already in view only the parameters are passed on; no other panel is hidden and
    // no animation is started.
    if (IsPanelShow(type)) {
        Loaded(type)->ShowPanel(std::move(param));
        return;
    }
    const MainUIConfig& showConfig = Entry(type);
    if (isHideAllUI) {
        // Drops an older waiting show. If 5 was waiting and 7 is asked for, the reports meant for
        // 5 no longer find it in the list and end without showing it.
        WaitToShowPanel.clear();
        std::vector<std::pair<int, BasePanel*>> shown = ShownPanels();
        if (!shown.empty()) {
            // The list and the request must be complete before the first ClosePanel below, as a
            // hide may report before that call returns.
            WaitToShowPanel.push_back(type);
            auto req = std::make_shared<HideAllRequest>();
            req->type = type;
            req->showConfig = showConfig;
            req->completeCallBack = std::move(completeCallBack);
            req->param = std::move(param);
            for (auto& [id, p] : shown) req->collected.emplace_back(id, engine::Ref<BasePanel>(p));
            engine::Ref<UIManager> self(this);
            ClosePanelCompleteDelegate onHidden([self, req](BasePanel*) {
                UIManager* m = self.get();
                if (!m) return;
                auto it = std::find(m->WaitToShowPanel.begin(), m->WaitToShowPanel.end(), req->type);
                if (it == m->WaitToShowPanel.end()) return;
                // With three panels, the first two reports stop here (1 < 3, 2 < 3) and the third
                // goes on.
                if (++req->reported < req->collected.size()) return;
                // Removed before the show, so that a further report for this request finds nothing
                // and cannot show the panel twice.
                m->WaitToShowPanel.erase(it);
                for (auto& [id, ref] : req->collected) {
                    // A panel destroyed while hiding is logged and passed over; it does not hold
                    // up the waiting show.
                    BasePanel* p = ref.get();
                    if (!p || !p->node())
                        engine::Log::Error("UI已经被删除：" + std::to_string(id));
                    else
                        p->node()->SetActive(false);
                }
                m->ShowUIFramePanel(m->ShowUIPanel(req->type, req->showConfig, req->completeCallBack, req->param));
            });
            // Closed in the reverse of the snapshot's order. All share one callback and so one
            // counter.
            for (auto it = shown.rbegin(); it != shown.rend(); ++it) it->second->ClosePanel(onHidden);
            return;
        }
    }
    ShowUIFramePanel(ShowUIPanel(type, showConfig, std::move(completeCallBack), std::move(param)));
}

BasePanel* UIManager::ShowUIPanel(int type, const MainUIConfig& showConfig, CompleteDelegate completeCallBack,
                                  PanelParams parame) {
    auto it = mPanelDic.find(type);
    if (it == mPanelDic.end() || !it->second.get()) {
        // An entry whose panel was destroyed behind the manager's back is loaded again.
        mPanelDic[type] = engine::Ref<BasePanel>(LoadPanelByType(showConfig));
    }
    // Null here means the template was instantiated without a BasePanel on its top node. The map
    // then holds an empty reference, so the next show loads the panel again.
    BasePanel* panel = mPanelDic[type].get();
    if (!panel) throw engine::HostError("panel " + std::to_string(type) + " (" + showConfig.Path() + ") has no BasePanel");
    // This order activates the node before its animation starts. On a first show the script's
    // "ShowPanel" therefore runs before the entry is stored, while mUIType() is still 0.
    panel->ShowPanel(std::move(parame));
    panel->TweenShowPanel(showConfig, std::move(completeCallBack));
    return panel;
}

void UIManager::ShowUIFramePanel(BasePanel* showPanel) {
    if (!showPanel || !showPanel->mUIConfig || showPanel->mUIConfig->AttachUIFrame() <= 0) return;
    // The frame is a panel like any other, and its script receives the framed panel as its one
    // argument. Calling ShowUIPanel directly keeps the frame from asking for a frame itself.
    BasePanel* frame = ShowUIPanel(UIFramType, Entry(UIFramType), {}, std::vector<luabind::Any>{luabind::Any::Host(showPanel)});
    frame->UpdatePanel(std::vector<luabind::Any>{});
}

std::shared_ptr<engine::NodeTemplate> UIManager::LoadTemplate(const std::string& path) {
    // The cast gives null when the resource is of another kind, which LoadPanelByType reports as a
    // failed load.
    return std::dynamic_pointer_cast<engine::NodeTemplate>(CommonTool::LoadResource(path, "gameobject"));
}

BasePanel* UIManager::LoadPanelByType(const MainUIConfig& showConfig) {
    std::string path = showConfig.Path();
    std::shared_ptr<engine::NodeTemplate> tmpl;
    // Uses a template preloaded by LoadPanelInMemory if there is one; a template loaded here is
    // not added to that store.
    if (auto it = PanelPrefabDic.find(path); it != PanelPrefabDic.end())
        tmpl = it->second;
    else
        tmpl = LoadTemplate(path);
    if (!tmpl) throw engine::HostError("panel template " + path + " could not be loaded");
    engine::Node* n = engine::Instantiate(*tmpl);
    n->transform().SetParent(GetPanelRoot(showConfig), false);
    n->transform().SetLocalPosition(engine::Vector3(0, 0, 0));
    return n->GetComponent<BasePanel>();
}

engine::Transform* UIManager::GetPanelRoot(const MainUIConfig& showConfig) const {
    switch (showConfig.RootLayer()) {
    case 2: return MidlePanelRoot.get();
    case 3: return FrontPanelRoot.get();
    // Layers other than 2 and 3, including values outside the expected range, go to the back root.
    default: return BackPanelRoot.get();
    }
}

void UIManager::ForceShowPanel(int type, bool isHideAllUI, PanelParams param) {
    // Unlike ShowPanel, this passes no parameters to a panel already in view.
    if (IsPanelShow(type)) return;
    const MainUIConfig& showConfig = Entry(type);
    // Nothing waits here: the others start hiding and the new panel is shown right away, so both
    // animations can overlap.
    if (isHideAllUI)
        for (auto& [id, p] : ShownPanels()) p->ClosePanel({});
    ShowUIFramePanel(ShowUIPanel(type, showConfig, {}, std::move(param)));
}

void UIManager::LoadPanelInMemory(int type, bool isLoadToScenes) {
    const MainUIConfig& showConfig = Entry(type);
    std::string path = showConfig.Path();
    // Keyed by path, so entries with the same path share one template.
    if (PanelPrefabDic.find(path) == PanelPrefabDic.end()) PanelPrefabDic[path] = LoadTemplate(path);
    // Goes through a full show because ClosePanel needs the entry and animation component stored
    // by it. What remains is a hidden panel, ready for the next show.
    if (isLoadToScenes && !Loaded(type)) ShowUIPanel(type, showConfig, {}, std::nullopt)->ClosePanel({});
}

void UIManager::UpdateMessageToPanel(int uiType, PanelParams param) {
    if (IsPanelShow(uiType)) Loaded(uiType)->UpdatePanel(std::move(param));
}

// Matches the id in the panel's stored entry and looks only at shown panels; if none matches, the
// callback gets null.
void UIManager::CloseUIPanel(int type, ClosePanelCompleteDelegate callBack) {
    for (auto& [id, p] : ShownPanels()) {
        if (!p->mUIConfig || p->mUIConfig->ID() != type) continue;
        // Read before the close, since the callback may run inside ClosePanel and destroy the
        // panel.
        bool framed = p->mUIConfig->AttachUIFrame() > 0;
        p->ClosePanel(std::move(callBack));
        if (framed) UpdateMessageToPanel(UIFramType, std::vector<luabind::Any>{});
        return;
    }
    if (callBack) callBack(nullptr);
}

void UIManager::ForceCloseUIPanel(int type, ClosePanelCompleteDelegate callBack) {
    for (auto& [id, ref] : mPanelDic) {
        BasePanel* p = ref.get();
        if (!p || !p->mUIConfig || p->mUIConfig->ID() != type) continue;
        if (p->IsShow) {
            engine::Ref<UIManager> self(this);
            engine::Ref<BasePanel> panelRef(p);
            // Copied because `id` refers into the map, whose entry may be gone when the hide ends.
            int key = id;
            p->ClosePanel(ClosePanelCompleteDelegate([self, panelRef, key, callBack](BasePanel* closed) {
                // The caller comes first, while the panel still exists; the release follows.
                if (callBack) callBack(closed);
                UIManager* m = self.get();
                if (!m) return;
                if (BasePanel* alive = panelRef.get())
                    m->ReleasePanel(alive);
                else
                    m->mPanelDic.erase(key);
            }));
        } else {
            ReleasePanel(p);
        }
        // The loop must end here, because ReleasePanel may have erased the entry it stands on.
        return;
    }
    if (callBack) callBack(nullptr);
}

void UIManager::CloseAllUIPanel(CompleteDelegate callBack) {
    std::vector<std::pair<int, BasePanel*>> shown = ShownPanels();
    if (shown.empty()) {
        if (callBack) callBack();
        return;
    }
    // Shared by all the hides and set to the full count before any starts, so an early report
    // cannot bring it to zero too soon. With two panels it goes 2, 1, 0, and the caller is told at
    // 0.
    auto remaining = std::make_shared<size_t>(shown.size());
    ClosePanelCompleteDelegate onHidden([remaining, callBack](BasePanel*) {
        if (*remaining == 0) return;  // a panel reporting again changes nothing
        if (--*remaining == 0 && callBack) callBack();
    });
    for (auto& [id, p] : shown) p->ClosePanel(onHidden);
}

void UIManager::ReleaseAllUnShowUIPanel() {
    std::vector<BasePanel*> release;
    for (auto& [id, ref] : mPanelDic)
        if (BasePanel* p = ref.get(); p && !p->IsShow && !p->node()->activeSelf()) release.push_back(p);
    for (BasePanel* p : release) ReleasePanel(p);
}

void UIManager::ReleasePanel(BasePanel* panel) {
    if (!panel) return;
    // The id is read from the panel, so the entry has to be erased before the node is destroyed.
    mPanelDic.erase(panel->mUIType());
    engine::Destroy(panel->node());
}

engine::Vector2 UIManager::PointerPosition() {
    const auto& input = engine::Runtime::Get().input;
    // The first touch wins over the mouse whenever there is one.
    if (input.touchCount() > 0) return input.GetTouch(0).position;
    return input.mousePosition();
}

// The returned list is a shared buffer, valid until the next call; copy it to keep the hits.
std::vector<engine::ui::RaycastResult>& UIManager::GetTouchUIObj() {
    ResultAppendList.clear();
    engine::ui::PointerEventData ev;
    ev.position = ev.pressPosition = PointerPosition();
    if (engine::ui::GraphicRaycaster* r = mGraphicRaycaster.get()) r->Raycast(ev, ResultAppendList);
    return ResultAppendList;
}

engine::Vector3 UIManager::WorldToUIPoint(engine::Vector3 worldGoposition) const {
    engine::Camera* main = engine::Camera::main();
    engine::Camera* ui = mUICamera.get();
    if (!main || !ui) throw engine::HostError("WorldToUIPoint needs the main camera and the UI camera");
    // The screen is the common ground: the main camera projects the point to it, and the UI camera
    // maps it back into its own world. The depth is then flattened to 0.
    engine::Vector3 p = ui->ScreenToWorldPoint(main->WorldToScreenPoint(worldGoposition));
    p.z = 0;
    return p;
}

engine::Vector3 UIManager::TouchWorldPos() const {
    engine::Camera* ui = mUICamera.get();
    if (!ui) throw engine::HostError("TouchWorldPos needs the UI camera");
    engine::Vector2 s = PointerPosition();
    return ui->ScreenToWorldPoint(engine::Vector3(s.x, s.y, 0));
}

void UIManager::Deserialize(const nlohmann::json& f, const engine::TemplateContext& ctx) {
    if (auto it = f.find("mCanvas"); it != f.end() && it->is_string()) {
        engine::Node* n = ctx.FindNode(it->get<std::string>());
        mCanvas = engine::Ref<engine::ui::Canvas>(n ? n->GetComponent<engine::ui::Canvas>() : nullptr);
    }
    if (auto it = f.find("mUICamera"); it != f.end() && it->is_string()) {
        engine::Node* n = ctx.FindNode(it->get<std::string>());
        mUICamera = engine::Ref<engine::Camera>(n ? n->GetComponent<engine::Camera>() : nullptr);
    }
    // A missing key empties these three, while the canvas, the camera and the two numbers keep
    // their present value.
    BackPanelRoot = TransformAt(f, "BackPanelRoot", ctx);
    MidlePanelRoot = TransformAt(f, "MidlePanelRoot", ctx);
    FrontPanelRoot = TransformAt(f, "FrontPanelRoot", ctx);
    UIFramType = f.value("UIFramType", UIFramType);
    ReleasePanelTime = f.value("ReleasePanelTime", ReleasePanelTime);
}

void UIManager::Serialize(nlohmann::json& f, const engine::Node* root) const {
    // References that are empty or destroyed are left out, so their keys are absent when read
    // back; the two numbers are written in every case.
    if (auto* c = mCanvas.get()) f["mCanvas"] = PathBelow(c->node(), root);
    if (auto* c = mUICamera.get()) f["mUICamera"] = PathBelow(c->node(), root);
    if (auto* t = BackPanelRoot.get()) f["BackPanelRoot"] = PathBelow(t->node(), root);
    if (auto* t = MidlePanelRoot.get()) f["MidlePanelRoot"] = PathBelow(t->node(), root);
    if (auto* t = FrontPanelRoot.get()) f["FrontPanelRoot"] = PathBelow(t->node(), root);
    f["UIFramType"] = UIFramType;
    f["ReleasePanelTime"] = ReleasePanelTime;
}

void RegisterUIManagerComponent() { engine::ComponentRegistry::Register<UIManager>("UIManager"); }

} // namespace Zentrik::Game
