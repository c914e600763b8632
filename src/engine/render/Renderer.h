#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"

namespace engine {

class Transform;

// Sorting layers by name; "Default" is always layer 0. Content defines the rest in order.
class SortingLayer {
public:
    static void Define(std::vector<std::string> names);  // "Default" is kept first
    static int NameToID(const std::string& name);       // 0 (Default) for an unknown name
    static std::string IDToName(int id);
    static int GetLayerValue(const std::string& name) { return NameToID(name); }
    static const std::vector<std::string>& layers();
};

// Base of the components that draw something: materials, sorting and visibility.
// sharedMaterials are the assets as given; material()/materials() give the renderer its own
// copies (made on first use, kept afterwards), so changing them leaves the shared assets alone.
class Renderer : public Component {
public:
    const char* TypeName() const override { return "Renderer"; }

    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> m);
    std::shared_ptr<Material> sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
    void SetSharedMaterial(std::shared_ptr<Material> m);
    // The first material as this renderer's own instance (null when there is none).
    std::shared_ptr<Material> material();
    void SetMaterial(std::shared_ptr<Material> m);
    // Every material as this renderer's own instance.
    const std::vector<std::shared_ptr<Material>>& materials();
    void SetMaterials(std::vector<std::shared_ptr<Material>> m) { SetSharedMaterials(std::move(m)); }

    int sortingOrder = 0;
    std::string sortingLayerName() const { return SortingLayer::IDToName(sortingLayerID_); }
    void SetSortingLayerName(const std::string& n) { sortingLayerID_ = SortingLayer::NameToID(n); }
    int sortingLayerID() const { return sortingLayerID_; }
    void SetSortingLayerID(int id) { sortingLayerID_ = id; }
    bool receiveShadows = true;
    bool castShadows = true;
    // Enabled, on an active node (a renderer draws only then).
    bool isVisible() const { return isActiveAndEnabled(); }

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

    // Materials in templates: {"shader": "Standard", "name": "Body", "renderQueue": 3000,
    // "color": [r,g,b,a], "mainTextureOffset": [x,y], "mainTextureScale": [x,y],
    // "floats": {"_Glossiness": 0.5}, "colors": {"_EmissionColor": [r,g,b,a]}}.
    static std::shared_ptr<Material> MaterialFromJson(const nlohmann::json& doc);
    static nlohmann::json MaterialToJson(const Material& m);

private:
    std::vector<std::shared_ptr<Material>> materials_;
    std::vector<bool> owned_;  // materials_[i] is this renderer's own instance
    int sortingLayerID_ = 0;
};

enum class SpriteDrawMode { Simple = 0, Sliced = 1, Tiled = 2 };

// Draws a sprite in the world.
class SpriteRenderer : public Renderer {
public:
    SpriteRenderer();
    const char* TypeName() const override { return "SpriteRenderer"; }
    const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> s) { sprite_ = std::move(s); }
    Color color = Color::White();
    bool flipX = false;
    bool flipY = false;
    SpriteDrawMode drawMode = SpriteDrawMode::Simple;
    // The drawn size in world units (the sprite's size in Simple mode).
    Vector2 size() const;
    void SetSize(Vector2 s) { size_ = s; }
    // The drawn extent in world space (axis aligned).
    Bounds bounds() const;

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

    // Sprites in templates: a name resolved through SpriteLookup, or an object
    // {"name", "texture": name or {"width","height"}, "rect", "pivot", "pixelsPerUnit", "border"}.
    static std::shared_ptr<Sprite> SpriteFromJson(const nlohmann::json& doc);
    static nlohmann::json SpriteToJson(const Sprite& s);

private:
    std::shared_ptr<Sprite> sprite_;
    Vector2 size_{1, 1};
};

// Where templates find assets they name (bundles register themselves here).
struct AssetLookup {
    static inline std::function<std::shared_ptr<Sprite>(const std::string&)> sprite;
    static inline std::function<std::shared_ptr<Texture2D>(const std::string&)> texture;
    static inline std::function<std::shared_ptr<Material>(const std::string&)> material;
};

// Draws the mesh of its node.
class MeshRenderer : public Renderer {
public:
    const char* TypeName() const override { return "MeshRenderer"; }
};

// Draws a mesh deformed by a skeleton of bones.
class SkinnedMeshRenderer : public Renderer {
public:
    const char* TypeName() const override { return "SkinnedMeshRenderer"; }
    Transform* rootBone() const;
    void SetRootBone(Transform* t);
    const std::vector<Ref<Transform>>& bones() const { return bones_; }
    void SetBones(std::vector<Ref<Transform>> b) { bones_ = std::move(b); }
    bool updateWhenOffscreen = false;

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

private:
    Ref<Transform> rootBone_;
    std::vector<Ref<Transform>> bones_;
};

// Sorts the renderers under its node as one unit.
class SortingGroup : public Component {
public:
    const char* TypeName() const override { return "SortingGroup"; }
    int sortingOrder = 0;
    std::string sortingLayerName() const { return SortingLayer::IDToName(sortingLayerID_); }
    void SetSortingLayerName(const std::string& n) { sortingLayerID_ = SortingLayer::NameToID(n); }
    int sortingLayerID() const { return sortingLayerID_; }

    void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const Node* root) const override;

private:
    int sortingLayerID_ = 0;
};

namespace render {
// Registers the render component types with the component registry.
void RegisterComponents();
} // namespace render

} // namespace engine
