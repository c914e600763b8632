/*
 * Lets the user pick one of a list of options and mirrors the pick in a caption. Opening it clones
 * a template, fills one copy of the template's item per option and puts an invisible click catcher
 * behind the list; picking an option or clicking outside closes both again. The reference to the
 * open list doubles as the open state, so a second Show does nothing until Hide has cleared it.
 * The caption is derived from the options and the picked index, so code that changes either one
 * refreshes it afterwards.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Template.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TemplateFields.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIAssets.h"

namespace engine::ui {

namespace {
engine::Ref<engine::Component> RefOf(engine::Component* c) {
    return c ? engine::Ref<engine::Component>(c) : engine::Ref<engine::Component>();
}
// The node in a copy of `root` at the place `original` has in `root`.
Node* Counterpart(const Node* root, const Node* original, Node* copyRoot) {
    // Finds the path from root down to the original and follows it below copyRoot; null when there
    // is no such path.
    auto path = fields::RelativePath(root, original);
    return path ? copyRoot->FindChild(*path) : nullptr;
}
} // namespace

// The targets are held as plain component references, so these getters cast on each call and give
// null for an empty reference or a component of another type.
Text* Dropdown::captionText() const { return dynamic_cast<Text*>(captionText_.get()); }
Image* Dropdown::captionImage() const { return dynamic_cast<Image*>(captionImage_.get()); }
RectTransform* Dropdown::templateRect() const { return dynamic_cast<RectTransform*>(template_.get()); }
Text* Dropdown::itemText() const { return dynamic_cast<Text*>(itemText_.get()); }
Image* Dropdown::itemImage() const { return dynamic_cast<Image*>(itemImage_.get()); }
void Dropdown::SetCaptionText(Text* t) {
    captionText_ = RefOf(t);
    // Fills the new caption at once instead of at the next change of value.
    RefreshShownValue();
}
void Dropdown::SetCaptionImage(Image* i) {
    captionImage_ = RefOf(i);
    RefreshShownValue();
}
// The template and item parts are read only when the list opens, so setting them needs no refresh
// and does not alter a list already shown.
void Dropdown::SetTemplate(RectTransform* t) { template_ = RefOf(t); }
void Dropdown::SetItemText(Text* t) { itemText_ = RefOf(t); }
void Dropdown::SetItemImage(Image* i) { itemImage_ = RefOf(i); }

void Dropdown::SetOptions(std::vector<OptionData> options) {
    options_ = std::move(options);
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& options) {
    options_.insert(options_.end(), options.begin(), options.end());
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (auto& t : texts) options_.push_back({t, nullptr});
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    options_.clear();
    // Reset directly, so onValueChanged is not invoked.
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::Set(int v, bool sendCallback) {
    // With five options, 9 becomes 4 and -1 becomes 0; without options the result is 0.
    int n = options_.empty() ? 0 : std::clamp(v, 0, int(options_.size()) - 1);
    // Compared after clamping, so an out-of-range request that lands on the current option sends
    // no callback.
    if (n == value_) return;
    // Stored before the callback, so listeners already see the new value and caption.
    value_ = n;
    RefreshShownValue();
    if (sendCallback) onValueChanged.Invoke(value_);
}

void Dropdown::RefreshShownValue() {
    // An index without an option, as with an empty list, shows a blank caption.
    const OptionData* data = value_ >= 0 && size_t(value_) < options_.size() ? &options_[size_t(value_)] : nullptr;
    if (Text* t = captionText()) t->SetText(data ? data->text : "");
    if (Image* i = captionImage()) {
        i->SetSprite(data ? data->image : nullptr);
        // Switched off without a sprite, as an image with none would still draw a plain box.
        i->SetEnabled(data && data->image);
    }
}

void Dropdown::Show() {
    if (!IsActive() || !IsInteractable() || list_) return;
    RectTransform* tmpl = templateRect();
    if (!tmpl || !tmpl->node()) {
        Log::Error("Dropdown " + node()->GetName() + ": no template to show the options with");
        return;
    }
    Node* tnode = tmpl->node();
    // The item: the node of the first Toggle inside the template.
    Toggle* itemToggle = tnode->GetComponentInChildren<Toggle>(true);
    // The item is copied next to itself inside the list, so it must lie below the template's root
    // and cannot be that root.
    if (!itemToggle || itemToggle->node() == tnode) {
        Log::Error("Dropdown " + node()->GetName() + ": the template has no item with a Toggle");
        return;
    }
    Node* item = itemToggle->node();
    // Cloned beside the template so that it opens in the same place. OnEnable has turned the
    // template off, so the copy is filled while inactive and shown further down.
    Node* list = engine::Clone(*tnode, tnode->GetParent());
    list->SetName("Dropdown List");
    // Stored early, so Hide can remove the list whatever happens in the rest of this method.
    list_ = engine::Ref<engine::Node>(list);
    Node* itemInList = Counterpart(tnode, item, list);
    if (!itemInList) return;
    Node* itemParent = itemInList->GetParent();
    // Items stack downwards from the template item unless a layout group places them.
    bool grouped = itemParent->GetComponent<LayoutGroup>() != nullptr;
    RectTransform* itemRect = GetRectTransform(itemInList);
    // Measured once on the item in the list. With a height of 20, option 0 lies on the template
    // item and option 3 lies 60 lower.
    float itemHeight = itemRect ? itemRect->rect().height : 0;
    for (size_t i = 0; i < options_.size(); ++i) {
        Node* copy = engine::Clone(*itemInList, itemParent);
        if (auto* crt = GetRectTransform(copy); crt && itemRect && !grouped)
            crt->SetAnchoredPosition(itemRect->anchoredPosition() - Vector2{0, itemHeight * float(i)});
        copy->SetName("Item " + std::to_string(i) + ": " + options_[i].text);
        copy->SetActive(true);
        // itemText points into the template, so the matching node of this copy has to be found by
        // its path from the item.
        if (Text* it = itemText())
            if (Node* n = Counterpart(item, it->node(), copy))
                if (auto* t = n->GetComponent<Text>()) t->SetText(options_[i].text);
        if (Image* im = itemImage())
            if (Node* n = Counterpart(item, im->node(), copy))
                if (auto* img = n->GetComponent<Image>()) {
                    img->SetSprite(options_[i].image);
                    img->SetEnabled(bool(options_[i].image));
                }
        if (auto* toggle = copy->GetComponent<Toggle>()) {
            toggle->SetGroup(nullptr);
            // The state is set silently and before the listener is added, so marking the current
            // option does not count as a pick.
            toggle->SetIsOnWithoutNotify(int(i) == value_);
            int index = int(i);
            engine::Ref<engine::Component> self(this);
            // Captures a reference and not a bare pointer, because the list is a separate tree and
            // the dropdown may go first. Only a switch to on is a pick.
            toggle->onValueChanged.AddListener([self, index](bool on) {
                if (auto* d = dynamic_cast<Dropdown*>(self.get()); d && on) d->OnSelectItem(index);
            });
        }
    }
    // The item served as the pattern for the copies, so it is hidden only after the loop.
    itemInList->SetActive(false);
    // Makes the parent as tall as the stack, such as 100 for five items of 20. With a layout group
    // the size is left to layout.
    if (auto* prt = GetRectTransform(itemParent); prt && !grouped && itemRect)
        prt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, itemHeight * float(options_.size()));
    // In front of everything, with its own raycaster.
    auto* listCanvas = list->GetOrAddComponent<Canvas>();
    // Without the override this nested canvas would inherit the order of the canvas above it. The
    // list must stay one above the blocker's order, or the blocker would take the clicks meant for
    // the items.
    listCanvas->overrideSorting = true;
    listCanvas->sortingOrder = 30000;
    list->GetOrAddComponent<GraphicRaycaster>();
    list->SetActive(true);
    // Done now so that the list has its final sizes without waiting for the next canvas update.
    if (auto* lrt = GetRectTransform(list)) LayoutRebuilder::ForceRebuildLayoutImmediate(*lrt);

    // The blocker: a clear full-screen graphic just behind the list on the root canvas.
    Canvas* own = Canvas::Of(node());
    // Without a canvas above there is no blocker; the list then closes by a pick or when the
    // dropdown is disabled.
    Canvas* root = own ? own->rootCanvas() : nullptr;
    if (root && root->node()) {
        Node* blocker = Node::Create("Blocker", root->node());
        auto* brt = EnsureRectTransform(blocker);
        // Anchors at opposite corners and a zero size delta stretch the blocker over the whole
        // root canvas, even if its size changes while the list is open.
        brt->SetAnchors({0, 0}, {1, 1});
        brt->SetSizeDelta({0, 0});
        brt->SetAnchoredPosition({0, 0});
        auto* bc = blocker->AddComponent<Canvas>();
        bc->overrideSorting = true;
        bc->sortingOrder = 29999;
        blocker->AddComponent<GraphicRaycaster>();
        // Clear but still a graphic, which is what gives the raycaster something to hit.
        blocker->AddComponent<Image>()->SetColor(Color::Clear());
        auto* button = blocker->AddComponent<Button>();
        // No transition, as a tint on hover or press would make the blocker visible.
        button->transition = Selectable::Transition::None;
        engine::Ref<engine::Component> self(this);
        button->onClick.AddListener([self] {
            if (auto* d = dynamic_cast<Dropdown*>(self.get())) d->Hide();
        });
        blocker_ = engine::Ref<engine::Node>(blocker);
    }
}

// Works with either part missing and may be called repeatedly. Both references are emptied at
// once, so Show can open a new list straight away.
void Dropdown::Hide() {
    if (Node* l = list_.get()) engine::Destroy(l);
    if (Node* b = blocker_.get()) engine::Destroy(b);
    list_.Reset();
    blocker_.Reset();
}

void Dropdown::OnSelectItem(int index) {
    SetValue(index);
    // This runs from a toggle inside the list, so the tree being destroyed here contains the
    // caller's toggle.
    Hide();
}

void Dropdown::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    Show();
}

void Dropdown::OnEnable() {
    Selectable::OnEnable();
    // The template is only a pattern for copies and must not show itself.
    if (RectTransform* t = templateRect(); t && t->node()) t->node()->SetActive(false);
    RefreshShownValue();
}

void Dropdown::OnDisable() {
    // The list and blocker hang elsewhere in the tree, so disabling the dropdown's node would
    // leave them on screen.
    Hide();
    Selectable::OnDisable();
}

// Absent keys keep the current references and options. Fields are written directly, without
// callbacks or a caption refresh; OnEnable does the refresh.
void Dropdown::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    Selectable::Deserialize(f, ctx);
    if (f.contains("captionText")) captionText_ = RefOf(fields::ComponentAt<Text>(f, "captionText", ctx));
    if (f.contains("captionImage")) captionImage_ = RefOf(fields::ComponentAt<Image>(f, "captionImage", ctx));
    if (f.contains("itemText")) itemText_ = RefOf(fields::ComponentAt<Text>(f, "itemText", ctx));
    if (f.contains("itemImage")) itemImage_ = RefOf(fields::ComponentAt<Image>(f, "itemImage", ctx));
    if (auto it = f.find("template"); it != f.end() && it->is_string())
        template_ = RefOf(GetRectTransform(ctx.FindNode(it->get<std::string>())));
    if (auto it = f.find("options"); it != f.end() && it->is_array()) {
        options_.clear();
        for (auto& o : *it) {
            // An entry is a bare string or an object with text and an image. Anything else still
            // adds a blank option, so later indices keep matching the array.
            OptionData d;
            if (o.is_string()) d.text = o.get<std::string>();
            else if (o.is_object()) {
                d.text = o.value("text", std::string());
                d.image = UIAssets::FromFields<engine::Sprite>(o, "image", "imageRef", "Sprite");
            }
            options_.push_back(std::move(d));
        }
    }
    // Read last because the limit depends on the options: a saved 7 with three options becomes 2.
    value_ = options_.empty() ? 0 : std::clamp(f.value("value", value_), 0, int(options_.size()) - 1);
}

void Dropdown::Serialize(nlohmann::json& f, const Node* root) const {
    Selectable::Serialize(f, root);
    fields::WriteRef(f, "captionText", captionText_.get(), root);
    fields::WriteRef(f, "captionImage", captionImage_.get(), root);
    fields::WriteRef(f, "itemText", itemText_.get(), root);
    fields::WriteRef(f, "itemImage", itemImage_.get(), root);
    fields::WriteRef(f, "template", template_.get(), root);
    auto opts = nlohmann::json::array();
    for (auto& o : options_) {
        // Options are written as objects, including those that were read from bare strings.
        nlohmann::json j{{"text", o.text}};
        UIAssets::ToFields(j, "image", "imageRef", o.image);
        opts.push_back(std::move(j));
    }
    f["options"] = std::move(opts);
    f["value"] = value_;
}

} // namespace engine::ui
