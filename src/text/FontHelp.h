#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Font.h"

namespace Zentrik::Game {

// A set of fonts prepared in the content, found by position or by asset name.
// Template fields: "AllFont": [font names].
class FontHelp : public engine::Component {
public:
    const char* TypeName() const override { return "FontHelp"; }

    std::vector<std::shared_ptr<engine::ui::Font>> AllFont;

    // The font at position `id`, or none outside the array.
    std::shared_ptr<engine::ui::Font> GetFontById(int id) const;
    // The font with that asset name, or none. The name map is built on the first call, in array
    // order (a later font of the same name wins), and kept.
    std::shared_ptr<engine::ui::Font> GetFontByName(const std::string& fontName);

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;

private:
    bool built_ = false;
    std::map<std::string, std::shared_ptr<engine::ui::Font>> _fontDic;
};

// The same for sprites. Template fields: "AllSprite": [sprite names].
class SpriteHelp : public engine::Component {
public:
    const char* TypeName() const override { return "SpriteHelp"; }

    std::vector<std::shared_ptr<engine::Sprite>> AllSprite;

    std::shared_ptr<engine::Sprite> GetSpriteById(int id) const;
    std::shared_ptr<engine::Sprite> GetSpriteByName(const std::string& spriteName);

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;

private:
    bool built_ = false;
    std::map<std::string, std::shared_ptr<engine::Sprite>> _spriteDic;
};

} // namespace Zentrik::Game
