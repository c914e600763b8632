/*
 * Measures characters in ems, builds fonts from JSON, and keeps the store through which UI code
 * looks up assets. Assets added to the store are held strongly under a (type, name) key, while the
 * "@id" references handed out for them are held weakly, so a reference does not keep its asset
 * alive. Lookups try the store first, then the installed resolver, the engine-wide hooks and
 * finally the built-in font.
 */
#include "engine/ui/Font.h"

#include <map>
#include <mutex>

#include "engine/HostError.h"
#include "engine/render/Renderer.h"
#include "engine/ui/TextUtil.h"
#include "engine/render/Texture.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UIAssets.h"

namespace engine::ui {

namespace {
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}
bool IsZeroWidth(char32_t c) {
    // Everything below 0x20 counts as zero width, so tabs and newlines add nothing to a measured
    // line.
    return c < 0x20 || (c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || c == 0xFEFF ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x20D0 && c <= 0x20FF);
}
} // namespace

float Font::Advance(char32_t c) const {
    // An explicit entry wins over the Unicode ranges, so a font can give even a wide or combining
    // character its own advance. With no entries, U+4E00 gives 1, U+0301 gives 0 and "a" gives the
    // default.
    if (auto it = advances_.find(c); it != advances_.end()) return it->second;
    if (IsZeroWidth(c)) return 0.f;
    if (IsWide(c)) return 1.f;
    return defaultAdvance_;
}

std::shared_ptr<Font> Font::FromDescription(std::string name, const nlohmann::json& d) {
    if (!d.is_object()) throw HostError("font " + name + ": the description must be a JSON object");
    // A missing key falls back to `def`; zero is accepted, while a negative or non-numeric value
    // throws.
    auto number = [&](const char* key, float def) {
        auto it = d.find(key);
        if (it == d.end()) return def;
        if (!it->is_number() || it->get<float>() < 0) throw HostError("font " + name + ": \"" + key + "\" must be a number of ems");
        return it->get<float>();
    };
    auto font = std::make_shared<Font>(name, number("advance", 0.5f), number("lineHeight", 1.15f));
    font->SetAscent(number("ascent", 0.9f));
    if (auto it = d.find("advances"); it != d.end()) {
        if (!it->is_object()) throw HostError("font " + name + ": \"advances\" must be an object");
        for (auto& [key, value] : it->items()) {
            std::u32string cps = DecodeUtf8(key);
            // The key must decode to exactly one code point, so a letter followed by a separate
            // combining mark is rejected.
            if (cps.size() != 1 || !value.is_number() || value.get<float>() < 0)
                throw HostError("font " + name + ": bad advance for \"" + key + "\"");
            font->SetAdvance(cps[0], value.get<float>());
        }
    }
    return font;
}

std::shared_ptr<Font> Font::Default() {
    static std::shared_ptr<Font> f = std::make_shared<Font>("Arial");
    return f;
}

// ---- UIAssets --------------------------------------------------------------------------------

namespace {
struct Store {
    std::map<std::pair<std::string, std::string>, std::shared_ptr<engine::Asset>, std::less<>> assets;
    // Keyed by instance id and independent of `assets`, so Clear leaves issued references working
    // while something else owns the asset.
    std::map<uint64_t, std::weak_ptr<engine::Asset>> live;
    UIAssets::Resolver resolver;
};
Store& S() {
    static Store s;
    return s;
}
} // namespace

void UIAssets::Add(std::shared_ptr<engine::Asset> asset) {
    if (!asset) return;
    // std::move is only a cast here: the key is read from the asset before the assignment empties
    // the pointer. An earlier asset with the same type and name is replaced.
    S().assets[{asset->TypeName(), asset->GetName()}] = std::move(asset);
}

void UIAssets::Remove(std::string_view type, std::string_view name) {
    S().assets.erase({std::string(type), std::string(name)});
}

void UIAssets::Clear() {
    S().assets.clear();
    S().resolver = nullptr;
}

void UIAssets::SetResolver(Resolver resolver) { S().resolver = std::move(resolver); }

namespace {
// Whether an asset answers to a type name: its own, or "Texture" for every kind of texture.
bool IsOfType(const engine::Asset& a, std::string_view type) {
    if (a.TypeName() == type) return true;
    return type == "Texture" && dynamic_cast<const engine::Texture*>(&a) != nullptr;
}
} // namespace

std::shared_ptr<engine::Asset> UIAssets::Find(std::string_view type, std::string_view name) {
    auto& s = S();
    if (auto it = s.assets.find(std::pair<std::string, std::string>(type, name)); it != s.assets.end()) {
        if (!it->second->IsDestroyed()) return it->second;
        // A destroyed entry is dropped and the search goes on, so another source can still supply
        // the name.
        s.assets.erase(it);
    }
    // The exact key misses textures stored under their own type name, hence this scan by name; the
    // first match in key order wins.
    for (auto it = s.assets.begin(); it != s.assets.end(); ++it)
        if (it->first.second == name && !it->second->IsDestroyed() && IsOfType(*it->second, type)) return it->second;
    // The resolver takes the name first and the type second, the reverse of Find. Its results are
    // not stored, so it is asked again next time.
    if (s.resolver)
        if (auto a = s.resolver(std::string(name), std::string(type)); a && !a->IsDestroyed()) return a;
    if (type == "Sprite" && engine::AssetLookup::sprite)
        if (auto sp = engine::AssetLookup::sprite(std::string(name))) return sp;
    if (type == "Texture" && engine::AssetLookup::texture)
        if (auto t = engine::AssetLookup::texture(std::string(name))) return t;
    if (type == "Font" && name == Font::Default()->GetName()) return Font::Default();
    return nullptr;
}

std::string UIAssets::Reference(const std::shared_ptr<engine::Asset>& asset) {
    if (!asset) return {};
    auto& live = S().live;
    // Dropping expired entries on each call keeps the map from growing with dead assets.
    std::erase_if(live, [](const auto& e) { return e.second.expired(); });
    live[asset->InstanceId()] = asset;
    return "@" + std::to_string(asset->InstanceId());
}

std::shared_ptr<engine::Asset> UIAssets::FromReference(std::string_view reference) {
    if (reference.size() < 2 || reference[0] != '@') return nullptr;
    uint64_t id = 0;
    for (char c : reference.substr(1)) {
        if (c < '0' || c > '9') return nullptr;
        // Builds the id digit by digit: "@42" gives 4, then 4 * 10 + 2 = 42.
        id = id * 10 + uint64_t(c - '0');
    }
    auto& live = S().live;
    auto it = live.find(id);
    if (it == live.end()) return nullptr;
    auto a = it->second.lock();
    return a && !a->IsDestroyed() ? a : nullptr;
}

} // namespace engine::ui
