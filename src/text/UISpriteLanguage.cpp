/*
 * Keeps the sprite of an image in step with UIText's current language. The component subscribes to
 * the language event in Awake, applies the sprite when enabled in play mode and whenever the event
 * is raised, and unsubscribes when destroyed. One table of names and member pointers drives
 * lookup, loading and saving.
 */
#include "text/UISpriteLanguage.h"

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Node.h"
#include "engine/ui/UIAssets.h"
#include "text/UIText.h"

namespace {

struct SpriteField {
    const char* name;
    std::shared_ptr<engine::Sprite> UISpriteLanguage::*member;
};
constexpr SpriteField kFields[] = {
    {"English", &UISpriteLanguage::English}, {"Ben", &UISpriteLanguage::Ben}, {"Guj", &UISpriteLanguage::Guj},
    {"Hin", &UISpriteLanguage::Hin},         {"Mar", &UISpriteLanguage::Mar}, {"Tel", &UISpriteLanguage::Tel},
};

// Built anew for both Add and Remove, which works because delegates bound to the same object and
// method compare equal.
LanguageEvent::Handler Handler(UISpriteLanguage* self) {
    auto sp = std::static_pointer_cast<UISpriteLanguage>(self->shared_from_this());
    return LanguageEvent::Handler::Bind(sp, &UISpriteLanguage::SetImage);
}

} // namespace

std::shared_ptr<engine::Sprite> UISpriteLanguage::SpriteFor(const std::string& language) const {
    for (const auto& f : kFields)
        if (language == f.name) return this->*f.member;
    return nullptr;
}

void UISpriteLanguage::SetImage() {
    auto sprite = SpriteFor(UIText::LanguageType);
    if (!sprite) return;
    // The reference stays empty when Awake found no image on the node, and the call then changes
    // nothing.
    if (auto* image = mLanguageImage.get()) image->SetSprite(std::move(sprite));
}

void UISpriteLanguage::Awake() {
    UIText::SwithLanguageEvent.Add(Handler(this));
    subscribed_ = true;
    if (auto* image = node()->GetComponent<engine::ui::Image>()) mLanguageImage = engine::Ref<engine::ui::Image>(image);
}

void UISpriteLanguage::OnEnable() {
    if (engine::Application::isPlaying) SetImage();
}

void UISpriteLanguage::OnDestroy() {
    // Without a prior Awake there is no subscription to remove.
    if (subscribed_) {
        UIText::SwithLanguageEvent.Remove(Handler(this));
        subscribed_ = false;
    }
}

void UISpriteLanguage::Deserialize(const nlohmann::json& f, const engine::TemplateContext&) {
    for (const auto& field : kFields) {
        std::string ref = std::string(field.name) + "Ref";
        // A sprite is replaced only when its name or its "Ref" key, such as "BenRef" for "Ben", is
        // present; otherwise the member keeps its value.
        if (f.contains(field.name) || f.contains(ref))
            this->*field.member = engine::ui::UIAssets::FromFields<engine::Sprite>(f, field.name, ref.c_str(), "Sprite");
    }
}

void UISpriteLanguage::Serialize(nlohmann::json& f, const engine::Node*) const {
    for (const auto& field : kFields) {
        std::string ref = std::string(field.name) + "Ref";
        engine::ui::UIAssets::ToFields(f, field.name, ref.c_str(), this->*field.member);
    }
}
