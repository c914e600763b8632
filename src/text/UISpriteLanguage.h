#pragma once
#include <memory>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"

// Shows, in the image on its node, the sprite prepared for the current language (UIText's
// LanguageType); follows language changes. A language without a sprite here leaves the image as
// it is. Template fields: "English", "Ben", "Guj", "Hin", "Mar", "Tel" (sprite names).
class UISpriteLanguage : public engine::Component {
public:
    const char* TypeName() const override { return "UISpriteLanguage"; }

    engine::Ref<engine::ui::Image> mLanguageImage;
    std::shared_ptr<engine::Sprite> English, Ben, Guj, Hin, Mar, Tel;

    // The sprite field named like `language`, or none for any other language.
    std::shared_ptr<engine::Sprite> SpriteFor(const std::string& language) const;
    void SetImage();

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    bool subscribed_ = false;
};
