#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Asset.h"

namespace engine::ui {

// Named assets that UI templates refer to ("sprite": "icon_gold", "font": "Arial"). Loaders add
// what they load; a resolver (set by the bundle loader, for example) is asked for names that
// were not added. The built-in font "Arial" is always found.
class UIAssets {
public:
    using Resolver = std::function<std::shared_ptr<engine::Asset>(const std::string& name, const std::string& type)>;

    static void Add(std::shared_ptr<engine::Asset> asset);
    static void Remove(std::string_view type, std::string_view name);
    static void Clear();
    static void SetResolver(Resolver resolver);
    // The asset of that type name ("Sprite", "Font", "Texture") and name, or null.
    static std::shared_ptr<engine::Asset> Find(std::string_view type, std::string_view name);
    template <class T>
    static std::shared_ptr<T> Find(std::string_view type, std::string_view name) {
        return std::dynamic_pointer_cast<T>(Find(type, name));
    }
};

} // namespace engine::ui
