#pragma once
#include <string>

#include "engine/ui/Selectable.h"

namespace engine::ui {

class Text;

// A one-line (or multi-line) text entry. Selecting or clicking it focuses it; while focused it
// takes typed text (EventSystem::SendTextInput) and the Backspace, Return and Escape keys of
// engine::Input. Every change of the text raises onValueChanged; losing focus raises onEndEdit
// with the final text (Return submits, Escape restores the text it had when focused).
// characterLimit counts UTF-16 code units (0: no limit); contentType filters what may be typed.
class InputField : public Selectable,
                   public PointerClickHandler,
                   public UpdateSelectedHandler,
                   public TextInputHandler {
public:
    enum class ContentType {
        Standard = 0, Autocorrected = 1, IntegerNumber = 2, DecimalNumber = 3, Alphanumeric = 4,
        Name = 5, EmailAddress = 6, Password = 7, Pin = 8, Custom = 9
    };
    enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
    const char* TypeName() const override { return "InputField"; }

    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;
    UIEvent<const std::string&> onSubmit;

    const std::string& text() const { return text_; }
    // Sets the text (cut to the character limit); raises onValueChanged when it changes.
    void SetText(const std::string& value);
    void SetTextWithoutNotify(const std::string& value);
    int characterLimit() const { return characterLimit_; }
    void SetCharacterLimit(int n);
    ContentType contentType = ContentType::Standard;
    LineType lineType = LineType::SingleLine;
    bool readOnly = false;
    bool restoreOriginalTextOnEscape = true;
    Text* textComponent() const;
    void SetTextComponent(Text* t);
    Graphic* placeholder() const { return placeholder_.get(); }
    void SetPlaceholder(Graphic* g);

    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();

    void OnPointerClick(PointerEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;
    void OnUpdateSelected(BaseEventData& e) override;
    void OnTextInput(const std::string& utf8) override;

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Assign(std::string value, bool notify);
    bool Accepts(char32_t c, const std::u32string& current) const;
    void UpdateLabel();
    std::string text_;
    std::string originalText_;
    int characterLimit_ = 0;
    bool focused_ = false;
    engine::Ref<engine::Component> textComponent_;
    engine::Ref<Graphic> placeholder_;
};

} // namespace engine::ui
