/*
 * Finds shaders by name and holds the values a material gives to its shader's properties. A lookup
 * goes to one map shared by the whole program, then to the table of built-in names, and a built-in
 * shader enters the map the first time it is asked for. Materials point at a shared shader but
 * keep their own maps of values. The getters here read those maps without adding to them, and the
 * setters in the header fill them.
 */
#include "engine/render/Material.h"

#include <algorithm>

namespace engine {

namespace {
std::map<std::string, std::shared_ptr<Shader>>& Registered() {
    static std::map<std::string, std::shared_ptr<Shader>> m;
    return m;
}

struct BuiltIn {
    const char* name;
    int queue;
};
// The shaders every build has, with their queues.
constexpr BuiltIn kBuiltIn[] = {
    {"Standard", RenderQueue::Geometry},
    {"Diffuse", RenderQueue::Geometry},
    {"Unlit/Texture", RenderQueue::Geometry},
    {"Unlit/Color", RenderQueue::Geometry},
    {"Unlit/Transparent", RenderQueue::Transparent},
    {"Unlit/Transparent Cutout", RenderQueue::AlphaTest},
    {"Sprites/Default", RenderQueue::Transparent},
    {"UI/Default", RenderQueue::Transparent},
    {"Particles/Standard Unlit", RenderQueue::Transparent},
    {"Particles/Additive", RenderQueue::Transparent},
    {"Particles/Alpha Blended", RenderQueue::Transparent},
    {"Skybox/Procedural", RenderQueue::Background},
};
} // namespace

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
    auto& reg = Registered();
    // A destroyed shader counts as absent: a built-in name then gets a fresh object that takes its
    // place in the map, and other names give null.
    if (auto it = reg.find(name); it != reg.end() && !it->second->IsDestroyed()) return it->second;
    for (const auto& b : kBuiltIn) {
        if (name == b.name) {
            auto s = std::make_shared<Shader>(name, b.queue);
            reg[name] = s;  // one object per name from now on
            return s;
        }
    }
    return nullptr;
}

void Shader::Register(std::shared_ptr<Shader> shader) {
    if (shader) Registered()[shader->GetName()] = std::move(shader);
}

void Shader::ClearRegistered() { Registered().clear(); }

Material::Material(std::shared_ptr<Shader> shader, std::string name) : Asset(std::move(name)), shader_(std::move(shader)) {}

std::shared_ptr<Material> Material::Clone() const {
    std::string n = GetName();
    // The suffix is 11 characters, so "Rock" becomes "Rock (Instance)" and a copy of that keeps
    // the name. The length test comes first because size() - 11 would wrap round on a shorter
    // name.
    if (n.size() < 11 || n.compare(n.size() - 11, 11, " (Instance)") != 0) n += " (Instance)";
    auto m = std::make_shared<Material>(shader_, std::move(n));
    // The raw value is copied, so a -1 keeps following the shader. A field added to the class has
    // to be copied here too.
    m->renderQueue_ = renderQueue_;
    m->floats_ = floats_;
    m->colors_ = colors_;
    m->vectors_ = vectors_;
    m->textures_ = textures_;
    m->keywords_ = keywords_;
    return m;
}

int Material::renderQueue() const {
    if (renderQueue_ >= 0) return renderQueue_;
    return shader_ ? shader_->renderQueue() : RenderQueue::Geometry;
}

bool Material::HasProperty(const std::string& n) const {
    // Setting only an offset or scale also creates the texture slot, so this can be true while
    // GetTexture() still gives null.
    return floats_.count(n) || colors_.count(n) || vectors_.count(n) || textures_.count(n);
}

float Material::GetFloat(const std::string& n) const {
    auto it = floats_.find(n);
    return it == floats_.end() ? 0.f : it->second;
}

Color Material::GetColor(const std::string& n) const {
    auto it = colors_.find(n);
    return it == colors_.end() ? Color::White() : it->second;
}

Vector4 Material::GetVector(const std::string& n) const {
    auto it = vectors_.find(n);
    return it == vectors_.end() ? Vector4{} : it->second;
}

std::shared_ptr<Texture> Material::GetTexture(const std::string& n) const {
    auto it = textures_.find(n);
    return it == textures_.end() ? nullptr : it->second.texture;
}

Vector2 Material::GetTextureOffset(const std::string& n) const {
    auto it = textures_.find(n);
    return it == textures_.end() ? Vector2{0, 0} : it->second.offset;
}

Vector2 Material::GetTextureScale(const std::string& n) const {
    auto it = textures_.find(n);
    return it == textures_.end() ? Vector2{1, 1} : it->second.scale;
}

void Material::EnableKeyword(const std::string& k) {
    if (!IsKeywordEnabled(k)) keywords_.push_back(k);
}
void Material::DisableKeyword(const std::string& k) { std::erase(keywords_, k); }
bool Material::IsKeywordEnabled(const std::string& k) const {
    return std::find(keywords_.begin(), keywords_.end(), k) != keywords_.end();
}

} // namespace engine
