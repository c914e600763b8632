/*
 * Registers with the engine the functions that make textures and sounds from bundle bytes, and the
 * lookups that find assets in the open bundles by name. InstallBundleAssetSupport sets them all;
 * the finders it hands out keep no state of their own and ask the engine's open bundles at each
 * call. A lookup that finds nothing, or finds an asset of another class, gives none.
 */
#include "bundles/BundleAssets.h"

#include "engine/Log.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UIAssets.h"

namespace Bundle {

namespace {
std::shared_ptr<engine::Texture2D> FindTexture(const std::string& name) {
    return std::dynamic_pointer_cast<engine::Texture2D>(engine::AssetBundle::FindInLoadedBundles(name, "texture"));
}

// A texture of the open bundles as a sprite covering all of it.
std::shared_ptr<engine::Sprite> FindSprite(const std::string& name) {
    auto tex = FindTexture(name);
    if (!tex) return nullptr;
    // Each call makes a new sprite, so two lookups of one name give different sprite objects. A
    // 256 by 128 texture gives the rectangle (0, 0, 256, 128).
    return std::make_shared<engine::Sprite>(name, tex, engine::Rect(0, 0, float(tex->width()), float(tex->height())));
}

// "asset" entries holding JSON with a "kind" become animation clips or controllers.
template <class T>
std::shared_ptr<T> FindJsonAsset(const std::string& name, const char* kind) {
    auto raw = std::dynamic_pointer_cast<engine::RawAsset>(engine::AssetBundle::FindInLoadedBundles(name, "asset"));
    if (!raw) return nullptr;
    try {
        auto doc = nlohmann::json::parse(raw->bytes().begin(), raw->bytes().end());
        // Another kind is a plain miss and is not logged: a controller asked for as a clip just
        // gives none. Broken JSON, or JSON that is not an object, throws and is logged below.
        if (doc.value("kind", std::string()) != kind) return nullptr;
        return T::FromJson(doc);
    } catch (const std::exception& e) {
        engine::Log::Error("asset " + name + " is not a valid " + kind + ": " + e.what());
        return nullptr;
    }
}
} // namespace

void InstallBundleAssetSupport() {
    engine::AssetBundle::SetAssetFactory("texture", [](const std::string& name, engine::Bytes bytes) -> std::shared_ptr<engine::Asset> {
        std::string error;
        auto tex = engine::Texture2D::Decode(bytes, name, &error);
        // A failed decode is logged with the decoder's reason, and the factory then returns none.
        if (!tex) engine::Log::Error("texture " + name + " cannot be decoded: " + error);
        return tex;
    });
    engine::AssetBundle::SetAssetFactory("sound", [](const std::string& name, engine::Bytes bytes) -> std::shared_ptr<engine::Asset> {
        std::string error;
        auto clip = engine::AudioClip::Decode(name, std::move(bytes), &error);
        if (!clip) engine::Log::Error("sound " + name + " cannot be decoded: " + error);
        return clip;
    });
    engine::AssetLookup::texture = FindTexture;
    engine::AssetLookup::sprite = FindSprite;
    engine::AudioClip::Lookup = [](const std::string& name) {
        return std::dynamic_pointer_cast<engine::AudioClip>(engine::AssetBundle::FindInLoadedBundles(name, "sound"));
    };
    engine::AnimationClip::Lookup = [](const std::string& name) {
        return FindJsonAsset<engine::AnimationClip>(name, "AnimationClip");
    };
    engine::AnimatorController::Lookup = [](const std::string& name) {
        return FindJsonAsset<engine::AnimatorController>(name, "AnimatorController");
    };
    engine::ui::UIAssets::SetResolver([](const std::string& name, const std::string& type) -> std::shared_ptr<engine::Asset> {
        // These type names are capitalised, unlike the "texture" used for bundles; any other type
        // gives none.
        if (type == "Sprite") return FindSprite(name);
        if (type == "Texture") return FindTexture(name);
        return nullptr;
    });
}

} // namespace Bundle
