/*
 * Implements two asset-list components, one for fonts and one for sprites, on a shared set of
 * templates. Deserialize fills the public list from JSON and Serialize writes it back, with empty
 * slots kept so that positions stay valid as ids. Lookup by id reads the list as it is now, while
 * lookup by name uses a map filled once from the list, so the list should be complete before the
 * first name lookup.
 */
#include "text/FontHelp.h"

#include <nlohmann/json.hpp>

#include "engine/ui/UIAssets.h"

namespace Zentrik::Game {

namespace {

// An asset list field: each entry names an asset, or refers to a live one ("@" + id) as copies of
// live nodes write them. Names that resolve to nothing keep their place as an empty entry.
template <class T>
std::vector<std::shared_ptr<T>> ReadAssets(const nlohmann::json& f, const char* key, std::string_view type) {
    std::vector<std::shared_ptr<T>> out;
    auto it = f.find(key);
    if (it == f.end() || !it->is_array()) return out;
    for (const auto& e : *it) {
        std::shared_ptr<T> asset;
        if (e.is_string()) {
            const std::string& s = e.get_ref<const std::string&>();
            // The reference is passed on whole, "@" included. The cast gives null if the live
            // object is of another type, so a font list can't pick up a sprite.
            if (!s.empty() && s[0] == '@') asset = std::dynamic_pointer_cast<T>(engine::ui::UIAssets::FromReference(s));
            else if (!s.empty()) asset = engine::ui::UIAssets::Find<T>(type, s);
        }
        // Runs for failed and non-string entries too: with ["A", 5, "B"], B keeps id 2.
        out.push_back(std::move(asset));
    }
    return out;
}

template <class T>
void WriteAssets(nlohmann::json& f, const char* key, const std::vector<std::shared_ptr<T>>& assets) {
    nlohmann::json list = nlohmann::json::array();
    // An empty slot is written as "", which ReadAssets turns back into an empty slot, so ids
    // survive a save and reload.
    for (const auto& a : assets) list.push_back(a ? engine::ui::UIAssets::Reference(a) : std::string());
    f[key] = std::move(list);
}

template <class T>
std::shared_ptr<T> At(const std::vector<std::shared_ptr<T>>& v, int id) {
    if (id < 0 || size_t(id) >= v.size()) return nullptr;
    return v[size_t(id)];
}

template <class T>
std::shared_ptr<T> ByName(bool& built, std::map<std::string, std::shared_ptr<T>>& dic,
                          const std::vector<std::shared_ptr<T>>& all, const std::string& name) {
    if (!built) {
        // A separate flag, not an empty map, marks the work as done, so a list with no usable
        // assets isn't scanned again on each call.
        built = true;
        for (const auto& a : all)
            if (a) dic[a->GetName()] = a;
    }
    // Uses find because operator[] would add an empty entry for every unknown name asked for.
    auto it = dic.find(name);
    return it == dic.end() ? nullptr : it->second;
}

} // namespace

std::shared_ptr<engine::ui::Font> FontHelp::GetFontById(int id) const { return At(AllFont, id); }

std::shared_ptr<engine::ui::Font> FontHelp::GetFontByName(const std::string& fontName) {
    return ByName(built_, _fontDic, AllFont, fontName);
}

void FontHelp::Deserialize(const nlohmann::json& f, const engine::TemplateContext&) {
    AllFont = ReadAssets<engine::ui::Font>(f, "AllFont", "Font");
}

void FontHelp::Serialize(nlohmann::json& f, const engine::Node*) const { WriteAssets(f, "AllFont", AllFont); }

std::shared_ptr<engine::Sprite> SpriteHelp::GetSpriteById(int id) const { return At(AllSprite, id); }

std::shared_ptr<engine::Sprite> SpriteHelp::GetSpriteByName(const std::string& spriteName) {
    return ByName(built_, _spriteDic, AllSprite, spriteName);
}

void SpriteHelp::Deserialize(const nlohmann::json& f, const engine::TemplateContext&) {
    // Replaces the whole list but leaves the name map and its flag as they are.
    AllSprite = ReadAssets<engine::Sprite>(f, "AllSprite", "Sprite");
}

void SpriteHelp::Serialize(nlohmann::json& f, const engine::Node*) const { WriteAssets(f, "AllSprite", AllSprite); }

} // namespace Zentrik::Game
