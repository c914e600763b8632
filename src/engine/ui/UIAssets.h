#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Asset.h"

namespace engine::ui {

// Named assets that UI templates refer to ("sprite": "icon_gold", "font": "Arial"). Loaders add
// what they load; a resolver (set by the bundle loader, for example) is asked for names that
// were not added, then the renderers' asset lookup (sprites and textures). The built-in font
// "Arial" is always found.
//
// Copies of live nodes go through template documents; a component writes, beside an asset's
// name, a reference to the very object (Reference) so the copy shares it while it is alive.
class UIAssets {
public:
    using Resolver = std::function<std::shared_ptr<engine::Asset>(const std::string& name, const std::string& type)>;

    static void Add(std::shared_ptr<engine::Asset> asset);
    static void Remove(std::string_view type, std::string_view name);
    static void Clear();
    static void SetResolver(Resolver resolver);
    // The asset of that type name ("Sprite", "Font", "Texture") and name, or null.
    static std::shared_ptr<engine::Asset> Find(std::string_view type, std::string_view name);
    // A text naming this very asset object ("@" and its instance id) for as long as it lives.
    static std::string Reference(const std::shared_ptr<engine::Asset>& asset);
    static std::shared_ptr<engine::Asset> FromReference(std::string_view reference);
    // The asset a component field names: the live reference in `refKey` if it is still alive,
    // else the name in `nameKey`.
    template <class T>
    static std::shared_ptr<T> FromFields(const nlohmann::json& f, const char* nameKey, const char* refKey,
                                         std::string_view type) {
        if (auto it = f.find(refKey); it != f.end() && it->is_string())
            if (auto a = std::dynamic_pointer_cast<T>(FromReference(it->get<std::string>()))) return a;
        auto it = f.find(nameKey);
        if (it == f.end() || !it->is_string() || it->get<std::string>().empty()) return nullptr;
        return Find<T>(type, it->get<std::string>());
    }
    template <class T>
    static void ToFields(nlohmann::json& f, const char* nameKey, const char* refKey, const std::shared_ptr<T>& a) {
        if (!a) return;
        f[nameKey] = a->GetName();
        f[refKey] = Reference(a);
    }
    template <class T>
    static std::shared_ptr<T> Find(std::string_view type, std::string_view name) {
        return std::dynamic_pointer_cast<T>(Find(type, name));
    }
};

} // namespace engine::ui
