#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Asset.h"
#include "engine/Math.h"
#include "engine/render/Texture.h"

namespace engine {

// Render queues: lower draws first.
namespace RenderQueue {
constexpr int Background = 1000;
constexpr int Geometry = 2000;
constexpr int AlphaTest = 2450;
constexpr int Transparent = 3000;
constexpr int Overlay = 4000;
} // namespace RenderQueue

// A shader, known by name. Headless: a shader is its name and its default render queue.
// Find() knows the shaders registered by content (bundles) and a table of built-in names.
class Shader : public Asset {
public:
    Shader(std::string name, int renderQueue = RenderQueue::Geometry) : Asset(std::move(name)), renderQueue_(renderQueue) {}
    const char* TypeName() const override { return "Shader"; }
    int renderQueue() const { return renderQueue_; }

    // The shader of that name (registered ones first, then the built-in ones), or null.
    static std::shared_ptr<Shader> Find(const std::string& name);
    // Makes a shader findable by its name (replaces one of the same name).
    static void Register(std::shared_ptr<Shader> shader);
    static void ClearRegistered();

private:
    int renderQueue_;
};

// A material: a shader with property values. The main texture is the texture property
// "_MainTex" (with its offset and scale), the colour the colour property "_Color".
class Material : public Asset {
public:
    explicit Material(std::shared_ptr<Shader> shader, std::string name = {});
    const char* TypeName() const override { return "Material"; }
    // A copy with the same shader and values, named "<name> (Instance)".
    std::shared_ptr<Material> Clone() const;

    const std::shared_ptr<Shader>& shader() const { return shader_; }
    void SetShader(std::shared_ptr<Shader> s) { shader_ = std::move(s); }

    // The material's own queue, or the shader's when it has none (-1).
    int renderQueue() const;
    void SetRenderQueue(int queue) { renderQueue_ = queue; }
    int rawRenderQueue() const { return renderQueue_; }

    std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }
    Vector2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
    void SetMainTextureOffset(Vector2 o) { SetTextureOffset("_MainTex", o); }
    Vector2 mainTextureScale() const { return GetTextureScale("_MainTex"); }
    void SetMainTextureScale(Vector2 s) { SetTextureScale("_MainTex", s); }
    Color color() const { return GetColor("_Color"); }
    void SetColor(Color c) { SetColor("_Color", c); }

    // Named properties. Reading one that was never set gives the default (0, white, none).
    bool HasProperty(const std::string& name) const;
    float GetFloat(const std::string& name) const;
    void SetFloat(const std::string& name, float v) { floats_[name] = v; }
    int GetInt(const std::string& name) const { return int(GetFloat(name)); }
    void SetInt(const std::string& name, int v) { SetFloat(name, float(v)); }
    Color GetColor(const std::string& name) const;
    void SetColor(const std::string& name, Color c) { colors_[name] = c; }
    Vector4 GetVector(const std::string& name) const;
    void SetVector(const std::string& name, Vector4 v) { vectors_[name] = v; }
    std::shared_ptr<Texture> GetTexture(const std::string& name) const;
    void SetTexture(const std::string& name, std::shared_ptr<Texture> t) { textures_[name].texture = std::move(t); }
    Vector2 GetTextureOffset(const std::string& name) const;
    void SetTextureOffset(const std::string& name, Vector2 o) { textures_[name].offset = o; }
    Vector2 GetTextureScale(const std::string& name) const;
    void SetTextureScale(const std::string& name, Vector2 s) { textures_[name].scale = s; }

    // Shader keywords.
    void EnableKeyword(const std::string& k);
    void DisableKeyword(const std::string& k);
    bool IsKeywordEnabled(const std::string& k) const;

private:
    struct TextureSlot {
        std::shared_ptr<Texture> texture;
        Vector2 offset{0, 0};
        Vector2 scale{1, 1};
    };
    std::shared_ptr<Shader> shader_;
    int renderQueue_ = -1;
    std::map<std::string, float> floats_;
    std::map<std::string, Color> colors_;
    std::map<std::string, Vector4> vectors_;
    std::map<std::string, TextureSlot> textures_;
    std::vector<std::string> keywords_;
};

} // namespace engine
