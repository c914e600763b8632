/*
 * Holds an editable string and a focus flag, and feeds them to a label, a placeholder and three
 * events. Text that is set from code, loaded, typed, deleted or restored goes through Assign,
 * which filters, cuts and stores it, refreshes the label and then notifies if asked. Focus begins
 * with a click or a selection and ends in DeactivateInputField, which raises onEndEdit, or
 * silently when the component is disabled. While focused, keys are polled from the engine's input,
 * and typed characters arrive separately through OnTextInput.
 */
#include "engine/ui/InputField.h"

#include <nlohmann/json.hpp>

#include "engine/Runtime.h"
#include "engine/ui/TemplateFields.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextUtil.h"

namespace engine::ui {

// Gives null when the reference is empty or holds a component of another type, so callers test the
// result.
Text* InputField::textComponent() const { return dynamic_cast<Text*>(textComponent_.get()); }

void InputField::SetTextComponent(Text* t) {
    textComponent_ = t ? engine::Ref<engine::Component>(t) : engine::Ref<engine::Component>();
    UpdateLabel();
}

void InputField::SetPlaceholder(Graphic* g) {
    placeholder_ = g ? engine::Ref<Graphic>(g) : engine::Ref<Graphic>();
    UpdateLabel();
}

void InputField::SetCharacterLimit(int n) {
    // A negative limit becomes 0, meaning no limit. The stored text then passes through Assign
    // again, so a lower limit cuts it at once.
    characterLimit_ = std::max(0, n);
    Assign(text_, true);
}

// Judges c as if appended to cur, the text accepted so far: a minus passes only at the start, and
// a second point is refused. The types that return inside the switch refuse a newline whatever
// lineType says.
bool InputField::Accepts(char32_t c, const std::u32string& cur) const {
    bool digit = c >= U'0' && c <= U'9';
    bool letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    switch (contentType) {
    case ContentType::IntegerNumber: return digit || (c == U'-' && cur.empty());
    case ContentType::DecimalNumber:
        return digit || (c == U'-' && cur.empty()) || (c == U'.' && cur.find(U'.') == std::u32string::npos);
    case ContentType::Alphanumeric: return digit || letter;
    case ContentType::Pin: return digit;
    case ContentType::Name: return letter || c == U' ' || c == U'\'' || c >= 0x80;
    case ContentType::EmailAddress:
        return digit || letter || std::u32string_view(U"!#$%&'*+-/=?^_`{|}~.@").find(c) != std::u32string_view::npos;
    default: break;
    }
    if (c == U'\n') return lineType == LineType::MultiLineNewline;
    return c >= 0x20 || c == U'\t';
}

void InputField::Assign(std::string value, bool notify) {
    if (contentType != ContentType::Standard && contentType != ContentType::Autocorrected &&
        contentType != ContentType::Password && contentType != ContentType::Custom) {
        // Rebuilds the value one code point at a time, so each is judged against what was kept
        // before it: for IntegerNumber "12-3" becomes "123", while "-12" stays.
        std::u32string in = DecodeUtf8(value), out;
        for (char32_t c : in)
            if (Accepts(c, out)) out.push_back(c);
        value = EncodeUtf8(out);
    }
    if (lineType == LineType::SingleLine) std::erase(value, '\n');
    if (characterLimit_ > 0) value = TruncateUtf16(value, size_t(characterLimit_));
    // An unchanged result stops here without an event, so a listener that sets the same text again
    // does not recurse.
    if (value == text_) return;
    text_ = std::move(value);
    UpdateLabel();
    if (notify) onValueChanged.Invoke(text_);
}

void InputField::SetText(const std::string& value) { Assign(value, true); }
void InputField::SetTextWithoutNotify(const std::string& value) { Assign(value, false); }

void InputField::UpdateLabel() {
    if (Text* t = textComponent()) {
        // The mask goes to the label alone; text_ keeps the real characters.
        if (contentType == ContentType::Password) t->SetText(std::string(Utf16Length(text_), '*'));
        else t->SetText(text_);
    }
    if (Graphic* p = placeholder_.get()) p->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
    // The focused_ test keeps a second call, such as a click after a selection, from overwriting
    // the text that Escape restores.
    if (!IsActive() || !IsInteractable() || focused_) return;
    focused_ = true;
    originalText_ = text_;
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    ActivateInputField();
}

void InputField::OnSelect(BaseEventData& e) {
    Selectable::OnSelect(e);
    ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& e) {
    // Runs before the base call, so onEndEdit listeners are called ahead of the base class's
    // deselect handling.
    DeactivateInputField();
    Selectable::OnDeselect(e);
}

void InputField::OnUpdateSelected(BaseEventData& e) {
    if (!focused_) return;
    const Input& in = Runtime::Get().input;
    if (in.GetKeyDown(KeyCode::Escape)) {
        // Restoring comes before deactivating, so onEndEdit receives the restored text.
        if (restoreOriginalTextOnEscape) Assign(originalText_, true);
        DeactivateInputField();
        e.Use();
        return;
    }
    if (in.GetKeyDown(KeyCode::Backspace) && !readOnly && !text_.empty()) {
        // Decoding first removes a whole code point rather than one byte of a multi-byte UTF-8
        // sequence.
        std::u32string cps = DecodeUtf8(text_);
        cps.pop_back();
        Assign(EncodeUtf8(cps), true);
    }
    if (in.GetKeyDown(KeyCode::Return)) {
        if (lineType == LineType::MultiLineNewline) {
            OnTextInput("\n");
        } else {
            // onSubmit is raised before onEndEdit, which follows from the deactivation.
            onSubmit.Invoke(text_);
            DeactivateInputField();
        }
    }
    e.Use();
}

void InputField::OnTextInput(const std::string& utf8) {
    if (!focused_ || readOnly) return;
    std::u32string cur = DecodeUtf8(text_);
    bool changed = false;
    for (char32_t c : DecodeUtf8(utf8)) {
        if (c == U'\r') continue;
        if (c == U'\n' && lineType != LineType::MultiLineNewline) continue;
        if (!Accepts(c, cur)) continue;
        size_t units = 0;
        for (char32_t x : cur) units += x >= 0x10000 ? 2 : 1;
        // Stops at the first character that does not fit, dropping the rest. With limit 5 and 4
        // units used, a character above U+FFFF needs 2 units and ends the loop.
        if (characterLimit_ > 0 && units + (c >= 0x10000 ? 2 : 1) > size_t(characterLimit_)) break;
        cur.push_back(c);
        changed = true;
    }
    // One Assign for the whole batch means one onValueChanged, however many characters came in.
    if (changed) Assign(EncodeUtf8(cur), true);
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    UpdateLabel();
}

void InputField::OnDisable() {
    // Clears the flag directly, so no onEndEdit is raised, and a later deselect finds nothing to
    // end.
    focused_ = false;
    Selectable::OnDisable();
}

void InputField::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    Selectable::Deserialize(f, ctx);
    // The type, line mode and limit are read before the text, because Assign applies them to it.
    contentType = ContentType(f.value("contentType", int(contentType)));
    lineType = LineType(f.value("lineType", int(lineType)));
    readOnly = f.value("readOnly", readOnly);
    characterLimit_ = std::max(0, f.value("characterLimit", characterLimit_));
    if (f.contains("textComponent")) {
        Text* t = fields::ComponentAt<Text>(f, "textComponent", ctx);
        textComponent_ = t ? engine::Ref<engine::Component>(t) : engine::Ref<engine::Component>();
    }
    if (f.contains("placeholder")) {
        Graphic* g = fields::ComponentAt<Graphic>(f, "placeholder", ctx);
        placeholder_ = g ? engine::Ref<Graphic>(g) : engine::Ref<Graphic>();
    }
    if (auto it = f.find("text"); it != f.end() && it->is_string()) Assign(it->get<std::string>(), false);
}

void InputField::Serialize(nlohmann::json& f, const Node* root) const {
    Selectable::Serialize(f, root);
    f["contentType"] = int(contentType);
    f["lineType"] = int(lineType);
    f["readOnly"] = readOnly;
    f["characterLimit"] = characterLimit_;
    f["text"] = text_;
    fields::WriteRef(f, "textComponent", textComponent(), root);
    fields::WriteRef(f, "placeholder", placeholder_.get(), root);
}

} // namespace engine::ui
