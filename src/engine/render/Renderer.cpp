/*
 * Keeps the table of sorting layers, decides when a renderer gets its own copy of a material, and
 * turns renderers, materials and sprites into JSON and back. A renderer holds two lists of equal
 * length, the materials and a flag for each that says whether it is the renderer's own; reading
 * through material() or materials() copies the shared ones first. When loading, names in the JSON
 * are resolved through the AssetLookup hooks, which may be unset. Derived renderers call the base
 * Deserialize() and Serialize() before handling their own fields. The component types are
 * registered at the end.
 */
#include "engine/render/Renderer.h"
#include "engine/render/RegisterComponents.h"

#include <algorithm>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Template.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/JsonFields.h"
#include "engine/render/ParticleSystem.h"

namespace engine {

// ---- Sorting layers --------------------------------------------------------------------------

namespace {
// The position in this list is the layer's id, and "Default" is at 0 from the start.
std::vector<std::string>& LayerNames() {
    static std::vector<std::string> names{"Default"};
    return names;
}

// The path of `n` below `root` ("" for root itself), or "" when `n` is not under it.
std::string RelativePath(const Node* n, const Node* root) {
    std::string path;
    for (const Node* x = n; x && x != root; x = x->GetParent()) path = path.empty() ? x->GetName() : x->GetName() + "/" + path;
    return path;
}
} // namespace

// "Default" is taken out wherever it stands and put first, so id 0 keeps its meaning. {"Back",
// "Default", "UI"} gives Default 0, Back 1 and UI 2. Ids handed out earlier may name another layer
// after this call.
void SortingLayer::Define(std::vector<std::string> names) {
    std::erase(names, std::string("Default"));
    names.insert(names.begin(), "Default");
    LayerNames() = std::move(names);
}

int SortingLayer::NameToID(const std::string& name) {
    auto& v = LayerNames();
    auto it = std::find(v.begin(), v.end(), name);
    // An unknown name gives the id of "Default", so the result alone does not tell the two apart.
    return it == v.end() ? 0 : int(it - v.begin());
}

std::string SortingLayer::IDToName(int id) {
    auto& v = LayerNames();
    // The sign is tested before the cast, which would turn a negative id into a huge index.
    return id >= 0 && size_t(id) < v.size() ? v[size_t(id)] : std::string("Default");
}

const std::vector<std::string>& SortingLayer::layers() { return LayerNames(); }

// ---- Renderer --------------------------------------------------------------------------------

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> m) {
    materials_ = std::move(m);
    // The flags must match materials_ in length, since the other methods use one index for both.
    // All start as shared, so the next read through material() or materials() makes copies.
    owned_.assign(materials_.size(), false);
}

// Touches the first slot only; further materials and their flags stay as they are.
void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (materials_.empty()) {
        materials_.push_back(std::move(m));
        owned_.push_back(false);
    } else {
        materials_[0] = std::move(m);
        owned_[0] = false;
    }
}

std::shared_ptr<Material> Renderer::material() {
    if (materials_.empty() || !materials_[0]) return nullptr;
    // The copy replaces the shared material in the slot, so later calls return the same object and
    // changes to it do not reach other renderers that use the original.
    if (!owned_[0]) {
        materials_[0] = materials_[0]->Clone();
        owned_[0] = true;
    }
    return materials_[0];
}

void Renderer::SetMaterial(std::shared_ptr<Material> m) {
    SetSharedMaterial(std::move(m));
    // Has to follow SetSharedMaterial(), which marks the slot as shared.
    if (!owned_.empty()) owned_[0] = true;  // set as the renderer's own: no copy on next read
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    for (size_t i = 0; i < materials_.size(); ++i) {
        // Empty slots are passed over but keep their place, so the indices still match.
        if (materials_[i] && !owned_[i]) {
            materials_[i] = materials_[i]->Clone();
            owned_[i] = true;
        }
    }
    return materials_;
}

std::shared_ptr<Material> Renderer::MaterialFromJson(const nlohmann::json& doc) {
    if (doc.is_string()) {
        if (AssetLookup::material)
            if (auto m = AssetLookup::material(doc.get<std::string>())) return m;
        Log::Warning("material \"" + doc.get<std::string>() + "\" not found");
        return nullptr;
    }
    if (!doc.is_object()) throw HostError("a material must be a name or an object");
    std::string shaderName = doc.value("shader", std::string("Standard"));
    auto shader = Shader::Find(shaderName);
    if (!shader) {
        Log::Warning("shader \"" + shaderName + "\" not found; the material keeps its name only");
        shader = std::make_shared<Shader>(shaderName);
    }
    auto m = std::make_shared<Material>(shader, doc.value("name", std::string()));
    // Without the key the value stays -1 and the material follows its shader's queue.
    if (auto* q = fields::Find(doc, "renderQueue")) m->SetRenderQueue(q->get<int>());
    Color c = m->color();
    fields::Read(doc, "color", c);
    // Set only when the key is there. Otherwise HasProperty("_Color") would turn true and
    // MaterialToJson() would write a colour that was never given.
    if (fields::Find(doc, "color")) m->SetColor(c);
    Vector2 o{0, 0}, s{1, 1};
    fields::Read(doc, "mainTextureOffset", o);
    fields::Read(doc, "mainTextureScale", s);
    // These calls create the "_MainTex" slot even without a texture; setting the texture
    // afterwards leaves the offset and scale alone.
    m->SetMainTextureOffset(o);
    m->SetMainTextureScale(s);
    if (auto* t = fields::Find(doc, "mainTexture"); t && t->is_string() && AssetLookup::texture)
        m->SetMainTexture(AssetLookup::texture(t->get<std::string>()));
    if (auto* f = fields::Find(doc, "floats"))
        for (auto& [k, v] : f->items()) m->SetFloat(k, v.get<float>());
    if (auto* f = fields::Find(doc, "colors"))
        for (auto& [k, v] : f->items()) {
            Color cc;
            // fields::Read() takes an object and a key, so the bare value is wrapped in an object
            // first.
            nlohmann::json wrap{{"c", v}};
            fields::Read(wrap, "c", cc);
            m->SetColor(k, cc);
        }
    return m;
}

nlohmann::json Renderer::MaterialToJson(const Material& m) {
    nlohmann::json j;
    j["shader"] = m.shader() ? m.shader()->GetName() : std::string("Standard");
    j["name"] = m.GetName();
    // Writes the material's own queue and not the resolved one, which would fix the shader's queue
    // as an override on the next load.
    if (m.rawRenderQueue() >= 0) j["renderQueue"] = m.rawRenderQueue();
    if (m.HasProperty("_Color")) j["color"] = fields::Json(m.color());
    j["mainTextureOffset"] = fields::Json(m.mainTextureOffset());
    j["mainTextureScale"] = fields::Json(m.mainTextureScale());
    // The loader accepts the main texture only as a name, so one without a name is left out.
    if (auto t = m.mainTexture(); t && !t->GetName().empty()) j["mainTexture"] = t->GetName();
    return j;
}

void Renderer::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    fields::Read(f, "sortingOrder", sortingOrder);
    if (auto* n = fields::Find(f, "sortingLayerName")) SetSortingLayerName(n->get<std::string>());
    fields::Read(f, "receiveShadows", receiveShadows);
    fields::Read(f, "castShadows", castShadows);
    if (auto* ms = fields::Find(f, "materials")) {
        if (!ms->is_array()) throw HostError("\"materials\" must be an array");
        // Built in full before it is set, so an error in one entry leaves the renderer's present
        // materials in place.
        std::vector<std::shared_ptr<Material>> list;
        for (auto& m : *ms) list.push_back(MaterialFromJson(m));
        SetSharedMaterials(std::move(list));
    }
}

void Renderer::Serialize(nlohmann::json& f, const Node*) const {
    f["sortingOrder"] = sortingOrder;
    // The name is stored because ids depend on the order given to SortingLayer::Define().
    f["sortingLayerName"] = sortingLayerName();
    f["receiveShadows"] = receiveShadows;
    f["castShadows"] = castShadows;
    // An explicit array, because an empty list must come out as [] for Deserialize(), which
    // rejects anything that is not an array.
    auto ms = nlohmann::json::array();
    for (auto& m : materials_) ms.push_back(m ? MaterialToJson(*m) : nlohmann::json());
    f["materials"] = std::move(ms);
}

// ---- SpriteRenderer --------------------------------------------------------------------------

namespace {
// The material sprite renderers start with, shared by all of them (material() copies it).
const std::shared_ptr<Material>& DefaultSpriteMaterial() {
    // Made when the first sprite renderer is constructed and held until the program ends, so
    // Shader::ClearRegistered() does not take its shader away.
    static const std::shared_ptr<Material> m = std::make_shared<Material>(Shader::Find("Sprites/Default"), "Sprites-Default");
    return m;
}
} // namespace

SpriteRenderer::SpriteRenderer() { SetSharedMaterial(DefaultSpriteMaterial()); }

Vector2 SpriteRenderer::size() const {
    if (drawMode == SpriteDrawMode::Simple && sprite_) {
        Bounds b = sprite_->bounds();
        // Extents are half sizes: extents of 0.5 by 1 give a size of 1 by 2.
        return {b.extents.x * 2, b.extents.y * 2};
    }
    return size_;
}

Bounds SpriteRenderer::bounds() const {
    Vector2 s = size();
    Vector3 c{};
    if (sprite_ && drawMode == SpriteDrawMode::Simple) c = sprite_->bounds().center;
    else if (sprite_) {
        // In the other modes the box has the chosen size, placed so that the pivot lies at the
        // local origin. A pivot of (0, 0) with size 4 by 2 puts the centre at (2, 1), and a pivot
        // of (0.5, 0.5) puts it at the origin.
        Vector2 p = sprite_->normalizedPivot();
        c = {(0.5f - p.x) * s.x, (0.5f - p.y) * s.y, 0};
    }
    // Flipping mirrors around the pivot, so the centre changes sides while the size stays.
    if (flipX) c.x = -c.x;
    if (flipY) c.y = -c.y;
    // The eight corners of the local box, in world space.
    const Transform& t = transform();
    // Starts inside out, so the first corner sets both limits.
    Vector3 mn{1e30f, 1e30f, 1e30f}, mx{-1e30f, -1e30f, -1e30f};
    // The two low bits of i pick the side in x and y: 0 is lower left, 1 lower right, 2 upper
    // left, 3 upper right. The box is flat at c.z, so four corners cover it. All are transformed
    // because rotation can make any of them the outermost: a 2 by 2 sprite turned by 45 degrees
    // spans about 2.83 each way.
    for (int i = 0; i < 4; ++i) {
        Vector3 local{c.x + ((i & 1) ? s.x : -s.x) / 2, c.y + ((i & 2) ? s.y : -s.y) / 2, c.z};
        Vector3 w = t.TransformPoint(local);
        mn = {std::min(mn.x, w.x), std::min(mn.y, w.y), std::min(mn.z, w.z)};
        mx = {std::max(mx.x, w.x), std::max(mx.y, w.y), std::max(mx.z, w.z)};
    }
    // Back to centre and half size: limits of -1 and 3 give centre 1 and extent 2.
    return Bounds{(mn + mx) * 0.5f, (mx - mn) * 0.5f};
}

std::shared_ptr<Sprite> SpriteRenderer::SpriteFromJson(const nlohmann::json& doc) {
    if (doc.is_null()) return nullptr;
    if (doc.is_string()) {
        if (AssetLookup::sprite)
            if (auto s = AssetLookup::sprite(doc.get<std::string>())) return s;
        Log::Warning("sprite \"" + doc.get<std::string>() + "\" not found");
        return nullptr;
    }
    if (!doc.is_object()) throw HostError("a sprite must be a name or an object");
    std::shared_ptr<Texture2D> tex;
    if (auto* t = fields::Find(doc, "texture")) {
        if (t->is_string()) {
            if (AssetLookup::texture) tex = AssetLookup::texture(t->get<std::string>());
            if (!tex) Log::Warning("texture \"" + t->get<std::string>() + "\" not found");
        } else if (t->is_object()) {
            // A texture described in place needs no lookup; it consists of its size and name.
            tex = std::make_shared<Texture2D>(t->value("width", 0), t->value("height", 0), t->value("name", std::string()));
        }
    }
    // The default is the whole texture, so a 64 by 32 texture gives a rect of 0, 0, 64, 32 unless
    // the JSON has its own.
    Rect rect{0, 0, tex ? float(tex->width()) : 0.f, tex ? float(tex->height()) : 0.f};
    Vector2 pivot{0.5f, 0.5f};
    Vector4 border{};
    float ppu = 100.f;
    fields::Read(doc, "rect", rect);
    fields::Read(doc, "pivot", pivot);
    fields::Read(doc, "border", border);
    fields::Read(doc, "pixelsPerUnit", ppu);
    Vector2 texSize = tex ? Vector2{float(tex->width()), float(tex->height())} : Vector2{};
    return std::make_shared<Sprite>(doc.value("name", std::string()), tex, rect, pivot, ppu, border, texSize);
}

nlohmann::json SpriteRenderer::SpriteToJson(const Sprite& s) {
    nlohmann::json j;
    j["name"] = s.GetName();
    if (auto* t = s.texture().get()) {
        // A name alone is enough only when there is a lookup to resolve it. Otherwise the size
        // goes along, and SpriteFromJson() can rebuild the texture from the object.
        if (!t->GetName().empty() && AssetLookup::texture) j["texture"] = t->GetName();
        else j["texture"] = {{"width", t->width()}, {"height", t->height()}, {"name", t->GetName()}};
    }
    j["rect"] = fields::Json(s.rect());
    j["pivot"] = fields::Json(s.normalizedPivot());
    j["border"] = fields::Json(s.border());
    j["pixelsPerUnit"] = s.pixelsPerUnit();
    return j;
}

void SpriteRenderer::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    Renderer::Deserialize(f, ctx);
    // Without the key the present sprite stays.
    if (auto* s = fields::Find(f, "sprite")) sprite_ = SpriteFromJson(*s);
    fields::Read(f, "color", color);
    fields::Read(f, "flipX", flipX);
    fields::Read(f, "flipY", flipY);
    int mode = int(drawMode);
    fields::Read(f, "drawMode", mode);
    // Numbers outside the enum leave the draw mode unchanged.
    if (mode >= 0 && mode <= 2) drawMode = SpriteDrawMode(mode);
    fields::Read(f, "size", size_);
}

void SpriteRenderer::Serialize(nlohmann::json& f, const Node* root) const {
    Renderer::Serialize(f, root);
    if (sprite_) f["sprite"] = SpriteToJson(*sprite_);
    f["color"] = fields::Json(color);
    f["flipX"] = flipX;
    f["flipY"] = flipY;
    f["drawMode"] = int(drawMode);
    // Stores size_ and not size(), which in Simple mode would give the sprite's measurements in
    // place of the value set for the other modes.
    f["size"] = fields::Json(size_);
}

// ---- SkinnedMeshRenderer ---------------------------------------------------------------------

Transform* SkinnedMeshRenderer::rootBone() const { return rootBone_.get(); }
void SkinnedMeshRenderer::SetRootBone(Transform* t) { rootBone_ = t ? Ref<Transform>(t) : Ref<Transform>(); }

void SkinnedMeshRenderer::Deserialize(const nlohmann::json& f, const TemplateContext& ctx) {
    Renderer::Deserialize(f, ctx);
    fields::Read(f, "updateWhenOffscreen", updateWhenOffscreen);
    // A path that finds no node leaves the root bone as it was.
    if (auto* r = fields::Find(f, "rootBone"); r && r->is_string())
        if (Node* n = ctx.FindNode(r->get<std::string>())) rootBone_ = Ref<Transform>(&n->transform());
    if (auto* b = fields::Find(f, "bones"); b && b->is_array()) {
        // The list is replaced, not added to. Entries that are not strings or find no node are
        // left out, so later bones move up and positions can differ from those in the JSON.
        bones_.clear();
        for (auto& p : *b)
            if (Node* n = p.is_string() ? ctx.FindNode(p.get<std::string>()) : nullptr) bones_.emplace_back(&n->transform());
    }
}

void SkinnedMeshRenderer::Serialize(nlohmann::json& f, const Node* root) const {
    Renderer::Serialize(f, root);
    f["updateWhenOffscreen"] = updateWhenOffscreen;
    // Bones are written as paths below root, since Deserialize() looks them up by path and
    // pointers mean nothing in a saved file.
    if (auto* r = rootBone_.get()) f["rootBone"] = RelativePath(r->node(), root);
    auto b = nlohmann::json::array();
    for (auto& t : bones_)
        if (t) b.push_back(RelativePath(t->node(), root));
    f["bones"] = std::move(b);
}

// ---- SortingGroup ----------------------------------------------------------------------------

void SortingGroup::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    fields::Read(f, "sortingOrder", sortingOrder);
    // Goes through the setter by name, as in Renderer, so both store their layer in the same form.
    if (auto* n = fields::Find(f, "sortingLayerName")) SetSortingLayerName(n->get<std::string>());
}

void SortingGroup::Serialize(nlohmann::json& f, const Node*) const {
    f["sortingOrder"] = sortingOrder;
    f["sortingLayerName"] = sortingLayerName();
}

namespace render {
// The entry for the base type has a factory that throws and a test by dynamic_cast, which also
// matches kinds of renderer added later. Each concrete type still needs its own line below.
void RegisterComponents() {
    // The base type, so that finding a "Renderer" on a node finds any kind; it cannot be added.
    ComponentRegistry::Register(ComponentRegistry::Entry{
        "Renderer", [](Node&) -> Component* { throw HostError("Renderer is a base type: add a kind of renderer"); },
        [](const Component& c) { return dynamic_cast<const Renderer*>(&c) != nullptr; }});
    ComponentRegistry::Register<Camera>("Camera");
    ComponentRegistry::Register<SpriteRenderer>("SpriteRenderer");
    ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
    ComponentRegistry::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
    ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
    ComponentRegistry::Register<SortingGroup>("SortingGroup");
}
} // namespace render

} // namespace engine
