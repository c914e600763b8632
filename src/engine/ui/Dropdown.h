#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Selectable.h"
#include "engine/ui/Sprite.h"

namespace engine::ui {

class Image;
class RectTransform;
class Text;

// A choice among options (text and sprite). The caption shows the chosen option. Clicking opens
// a list built from the template (an inactive child holding one item with a Toggle, whose text
// and image are itemText and itemImage); choosing an item sets value and closes the list. While
// the list is open it sorts in front of everything, and a click anywhere else (on a screen-wide
// blocker just behind it) closes it.
class Dropdown : public Selectable, public PointerClickHandler {
public:
    struct OptionData {
        std::string text;
        std::shared_ptr<engine::Sprite> image;
    };
    const char* TypeName() const override { return "Dropdown"; }

    UIEvent<int> onValueChanged;

    const std::vector<OptionData>& options() const { return options_; }
    void SetOptions(std::vector<OptionData> options);
    void AddOptions(const std::vector<OptionData>& options);
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();

    int value() const { return value_; }
    // Clamped to the options; raises onValueChanged when it changes.
    void SetValue(int v) { Set(v, true); }
    void SetValueWithoutNotify(int v) { Set(v, false); }
    void RefreshShownValue();

    Text* captionText() const;
    Image* captionImage() const;
    void SetCaptionText(Text* t);
    void SetCaptionImage(Image* i);
    RectTransform* templateRect() const;
    void SetTemplate(RectTransform* t);
    Text* itemText() const;
    Image* itemImage() const;
    void SetItemText(Text* t);
    void SetItemImage(Image* i);

    void Show();
    void Hide();
    bool IsExpanded() const { return bool(list_); }
    // The open list's node, or null.
    engine::Node* listNode() const { return list_.get(); }
    engine::Node* blockerNode() const { return blocker_.get(); }

    void OnPointerClick(PointerEventData& e) override;

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(int v, bool sendCallback);
    void OnSelectItem(int index);
    std::vector<OptionData> options_;
    int value_ = 0;
    engine::Ref<engine::Component> captionText_, captionImage_, template_, itemText_, itemImage_;
    engine::Ref<engine::Node> list_, blocker_;
};

} // namespace engine::ui
