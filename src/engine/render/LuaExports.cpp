// Script-visible names of the render folder: Camera, Texture, Texture2D, RenderTexture, Sprite,
// Shader, Material, RenderQueue, Renderer, SpriteRenderer, MeshRenderer, SkinnedMeshRenderer,
// SortingGroup, SortingLayer, ParticleSystem (with its main and emission settings) and
// ParticleBurst. See docs/lua-api.md.
#include "engine/LuaExports.h"

#include <string>
#include <vector>

#include "engine/HostError.h"
#include "engine/LuaScriptOwned.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "luabind/Luabind.h"

using namespace engine;

namespace {

// ---- textures ----

void CheckSize(int w, int h) {
    // Both 0 and kMaxSize are accepted. Callers run this check before they create or resize
    // anything, so a rejected size leaves existing textures as they were.
    if (w < 0 || h < 0 || w > Texture2D::kMaxSize || h > Texture2D::kMaxSize)
        throw HostError("texture size " + std::to_string(w) + " x " + std::to_string(h) + " is out of range (0 to " +
                        std::to_string(Texture2D::kMaxSize) + " on a side)");
}
// The check comes first so that a negative or huge size from a script ends in a readable HostError
// instead of reaching the constructor.
ScriptOwned<Texture2D> NewTexture2D(int w, int h) {
    CheckSize(w, h);
    return std::make_shared<Texture2D>(w, h);
}
// Decodes PNG or JPEG data (a Lua string) into the texture; false (and the texture unchanged)
// when the data is not a picture.
bool TexLoadImage(Texture2D& t, const std::string& data) {
    // The string carries its own length, so zero bytes inside the picture data are copied like the
    // rest and do not cut it short.
    return t.LoadImage(Bytes(data.begin(), data.end()));
}
// Valid coordinates run from 0 to size minus 1: a texture 4 wide accepts x = 3 and rejects x = 4.
// A texture with a zero side has no valid pixel, so every coordinate throws.
void TexCheckPixel(const Texture2D& t, int x, int y) {
    if (x < 0 || y < 0 || x >= t.width() || y >= t.height())
        throw HostError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                        std::to_string(t.width()) + " x " + std::to_string(t.height()) + " texture");
}
// Coordinates outside the texture throw here whatever the texture's wrapMode is; they are neither
// wrapped nor clamped.
Color TexGetPixel(const Texture2D& t, int x, int y) {
    TexCheckPixel(t, x, y);
    return t.GetPixel(x, y);
}
// Checking before the write means a bad coordinate raises an error with no pixel changed.
void TexSetPixel(Texture2D& t, int x, int y, Color c) {
    TexCheckPixel(t, x, y);
    t.SetPixel(x, y, c);
}
void TexResize(Texture2D& t, int w, int h) {
    CheckSize(w, h);
    t.Resize(w, h);
}
// A script may leave out the depth and gets 24, the same default that Camera::Deserialize uses for
// its target texture. CheckSize covers the two sides but not the depth.
ScriptOwned<RenderTexture> NewRenderTexture(int w, int h, std::optional<int> depth) {
    CheckSize(w, h);
    return std::make_shared<RenderTexture>(w, h, depth.value_or(24));
}
// SetSize takes both sides together, so the current height is passed along unchanged. A script
// that assigns width and then height therefore causes two SetSize calls, the first with the new
// width and the old height.
void RtSetWidth(RenderTexture& t, int w) {
    CheckSize(w, t.height());
    t.SetSize(w, t.height());
}
// The counterpart of RtSetWidth: the current width is kept and the pair is checked before SetSize
// runs.
void RtSetHeight(RenderTexture& t, int h) {
    CheckSize(t.width(), h);
    t.SetSize(t.width(), h);
}
// Takes the base Texture, so the same getter serves the read-only width of Texture and the getter
// half of RenderTexture's writable width.
int TexWidth(const Texture& t) { return t.width(); }
int TexHeight(const Texture& t) { return t.height(); }

// The sprite takes its name from the texture, or an empty name when the texture is null. Left-out
// arguments mean a pivot in the centre (0.5, 0.5), 100 pixels per unit and a border of zeros.
ScriptOwned<Sprite> NewSprite(std::shared_ptr<Texture> texture, Rect rect, std::optional<Vector2> pivot,
                              std::optional<float> pixelsPerUnit, std::optional<Vector4> border) {
    return std::make_shared<Sprite>(texture ? texture->GetName() : std::string(), texture, rect,
                                    pivot.value_or(Vector2{0.5f, 0.5f}), pixelsPerUnit.value_or(100.f),
                                    border.value_or(Vector4{}));
}
// Hands out a plain pointer, null when the sprite has no texture. The pointer itself does not
// share ownership, unlike the shared_ptr that NewSprite receives.
Texture* SpriteTexture(const Sprite& s) { return s.texture().get(); }

// ---- materials ----

ScriptOwned<Material> NewMaterial(std::shared_ptr<Shader> shader) {
    // A null shader is refused here with an error that names the script call, before a Material
    // exists. MatSetShader has no such check and passes its argument straight to SetShader.
    if (!shader) throw HostError("Material.New: a shader is required");
    return std::make_shared<Material>(std::move(shader));
}
// Bound as a second "New" beside NewMaterial, so a script copies a material by passing it where a
// shader would otherwise go.
ScriptOwned<Material> CopyMaterial(const Material& m) { return m.Clone(); }
Shader* MatShader(const Material& m) { return m.shader().get(); }
void MatSetShader(Material& m, std::shared_ptr<Shader> s) { m.SetShader(std::move(s)); }
int MatRenderQueue(const Material& m) { return m.renderQueue(); }
Texture* MatMainTexture(const Material& m) { return m.mainTexture().get(); }
// An empty result from GetTexture turns into a null pointer here, so an unset texture by itself
// raises no error in this wrapper.
Texture* MatGetTexture(const Material& m, const std::string& name) { return m.GetTexture(name).get(); }

// ---- renderers ----

std::shared_ptr<Material> RMaterial(Renderer& r) { return r.material(); }
// The list is returned by value, so adding or replacing entries in it does not touch the renderer;
// a script has to assign the whole list back to `materials`. Like RMaterial it needs a mutable
// renderer, while RSharedMaterials reads from a const one.
std::vector<std::shared_ptr<Material>> RMaterials(Renderer& r) { return r.materials(); }
std::vector<std::shared_ptr<Material>> RSharedMaterials(const Renderer& r) { return r.sharedMaterials(); }
Sprite* SRSprite(const SpriteRenderer& r) { return r.sprite().get(); }
// Keeps one entry per bone, in order. A reference that no longer resolves stays in the list as
// null, so the positions of the later bones do not shift.
std::vector<Transform*> SkinBones(const SkinnedMeshRenderer& r) {
    std::vector<Transform*> out;
    for (auto& b : r.bones()) out.push_back(b.get());
    return out;
}
// Wraps each raw pointer in a Ref, the form SetBones takes, and keeps order and nulls. The new
// list is handed over whole; it is not merged with the bones already there.
void SkinSetBones(SkinnedMeshRenderer& r, std::vector<Transform*> bones) {
    std::vector<Ref<Transform>> refs;
    for (Transform* t : bones) refs.emplace_back(t);
    r.SetBones(std::move(refs));
}
RenderTexture* CamTarget(const Camera& c) { return c.targetTexture().get(); }
// Passing null removes the target: the camera then takes its size from the screen, and its Update
// and Render no longer record anything.
void CamSetTarget(Camera& c, std::shared_ptr<RenderTexture> t) { c.SetTargetTexture(std::move(t)); }

// ---- particle systems ----

// The main and emission settings of a particle system, as scripts reach them (ps.main.loop,
// ps.emission:SetBursts(...)): views that write through to the system.
struct ParticleMain {
    // Holds a reference to the system, not a copy of its settings. A script may keep this view
    // longer than the system lives, which is why M() resolves the reference on every access.
    Ref<ParticleSystem> system;
    // Const applies to the view, not to the system behind it, so the const getters can share this
    // method with the setters. Use the returned reference at once and do not store it, since it
    // points into the system.
    ParticleSystem::MainModule& M() const {
        ParticleSystem* ps = system.get();
        if (!ps) throw HostError("attempt to use the settings of a destroyed ParticleSystem");
        return ps->main;
    }
};
// The same arrangement as ParticleMain for the emission settings: E() looks the system up again
// each time and throws once it is gone.
struct ParticleEmission {
    Ref<ParticleSystem> system;
    ParticleSystem::EmissionModule& E() const {
        ParticleSystem* ps = system.get();
        if (!ps) throw HostError("attempt to use the settings of a destroyed ParticleSystem");
        return ps->emission;
    }
};
// Each read of ps.main makes a new small view. Two views of one system reach the same settings, so
// after `local m = ps.main`, setting m.loop changes the system itself.
ParticleMain PsMain(ParticleSystem& ps) { return {Ref<ParticleSystem>(&ps)}; }
ParticleEmission PsEmission(ParticleSystem& ps) { return {Ref<ParticleSystem>(&ps)}; }
// Without an argument the call includes the child systems; a script passes false to address this
// one alone. PsStop, PsPause, PsClear and PsSimulate use the same default.
void PsPlay(ParticleSystem& ps, std::optional<bool> children) { ps.Play(children.value_or(true)); }
// The two arguments default separately: Stop() means children included and StopEmitting. Clearing
// as well has to be asked for with StopEmittingAndClear as the second argument.
void PsStop(ParticleSystem& ps, std::optional<bool> children, std::optional<ParticleSystemStopBehavior> how) {
    ps.Stop(children.value_or(true), how.value_or(ParticleSystemStopBehavior::StopEmitting));
}
void PsPause(ParticleSystem& ps, std::optional<bool> children) { ps.Pause(children.value_or(true)); }
void PsClear(ParticleSystem& ps, std::optional<bool> children) { ps.Clear(children.value_or(true)); }
// Restart defaults to true, so two calls of Simulate(0.5) each ask to start over. To advance in
// steps, a script passes false as the third argument from the second call on.
void PsSimulate(ParticleSystem& ps, float t, std::optional<bool> children, std::optional<bool> restart) {
    ps.Simulate(t, children.value_or(true), restart.value_or(true));
}
// Converted to a double for the script; whole numbers up to 2^53 come through exactly.
double PsTotalEmitted(const ParticleSystem& ps) { return double(ps.totalEmitted()); }

// Left-out arguments give one cycle and a repeat interval of 0.01. The probability is not a
// parameter: it keeps the struct's own default until a script sets the property.
ParticleBurst NewBurst(float time, int count, std::optional<int> cycles, std::optional<float> interval) {
    ParticleBurst b;
    b.time = time;
    b.count = count;
    b.cycleCount = cycles.value_or(1);
    b.repeatInterval = interval.value_or(0.01f);
    return b;
}

// Expands to a Property call without its leading dot, which the user of the macro writes. The
// script name is the field name turned into a string, so renaming a field of MainModule also
// renames it for scripts. Getter and setter both go through M(), so either one throws when the
// system is destroyed.
#define MAIN_PROP(T, field)                                                                \
    Property<[](const ParticleMain& m) -> T { return m.M().field; },                       \
             [](ParticleMain& m, T v) { m.M().field = v; }>(#field)

} // namespace

// The strings given here are the names scripts use, so changing one breaks the scripts that refer
// to it. Where a type and its base are both bound in this function, the base comes first; keep
// that order when adding types.
void engine::RegisterEngineRenderLua(luabind::State& lua) {
    // Textures and sprites.
    lua.Enum<FilterMode>("FilterMode", {{"Point", FilterMode::Point},
                                        {"Bilinear", FilterMode::Bilinear},
                                        {"Trilinear", FilterMode::Trilinear}});
    lua.Enum<TextureWrapMode>("TextureWrapMode", {{"Repeat", TextureWrapMode::Repeat},
                                                  {"Clamp", TextureWrapMode::Clamp},
                                                  {"Mirror", TextureWrapMode::Mirror}});
    // Width and height are read-only at this level. Texture2D changes size through Resize, and
    // RenderTexture declares both names again with setters.
    lua.Bind<Texture>("Texture")
        .Base<Asset>()
        .ReadOnly<&TexWidth>("width")
        .ReadOnly<&TexHeight>("height")
        .Property<&Texture::filterMode>("filterMode")
        .Property<&Texture::wrapMode>("wrapMode");
    lua.Bind<Texture2D>("Texture2D")
        .Base<Texture>()
        .Static<&NewTexture2D>("New")
        .Method<&TexLoadImage>("LoadImage")
        .Method<&TexGetPixel>("GetPixel")
        .Method<&TexSetPixel>("SetPixel")
        .Method<&Texture2D::Fill>("Fill")
        .Method<&TexResize>("Resize")
        .Method<&Texture2D::Apply>("Apply");
    // Create has several overloads, among them the one with width, height and depth that
    // Camera::Deserialize calls. Select picks the one without arguments for scripts, while New
    // takes over making a texture of a given size.
    lua.Bind<RenderTexture>("RenderTexture")
        .Base<Texture>()
        .Static<&NewRenderTexture>("New")
        .Property<&TexWidth, &RtSetWidth>("width")
        .Property<&TexHeight, &RtSetHeight>("height")
        .ReadOnly<&RenderTexture::depth>("depth")
        .Method<&RenderTexture::IsCreated>("IsCreated")
        .Method<luabind::Select<bool()>(&RenderTexture::Create)>("Create")
        .Method<&RenderTexture::Release>("Release");
    // Every property is read-only, so a script that wants another rectangle, pivot or border
    // creates a new sprite.
    lua.Bind<Sprite>("Sprite")
        .Base<Asset>()
        .Static<&NewSprite>("Create")
        .ReadOnly<&SpriteTexture>("texture")
        .ReadOnly<&Sprite::rect>("rect")
        .ReadOnly<&Sprite::border>("border")
        .ReadOnly<&Sprite::pixelsPerUnit>("pixelsPerUnit")
        .ReadOnly<&Sprite::pivot>("pivot")
        .ReadOnly<&Sprite::bounds>("bounds");

    // Shaders and materials.
    lua.Enum<int>("RenderQueue", {{"Background", RenderQueue::Background},
                                  {"Geometry", RenderQueue::Geometry},
                                  {"AlphaTest", RenderQueue::AlphaTest},
                                  {"Transparent", RenderQueue::Transparent},
                                  {"Overlay", RenderQueue::Overlay}});
    // There is no New here: scripts obtain a shader through Find and can then pass it to
    // Material.New.
    lua.Bind<Shader>("Shader")
        .Base<Asset>()
        .Static<&Shader::Find>("Find")
        .ReadOnly<&Shader::renderQueue>("renderQueue");
    // The two "New" entries differ in their argument, a shader or a material to copy. Color
    // accessors are overloaded in C++, so Select spells out the signature: the ones without a name
    // become the `color` property, and the ones with a name become GetColor and SetColor.
    lua.Bind<Material>("Material")
        .Base<Asset>()
        .Static<&NewMaterial>("New")
        .Static<&CopyMaterial>("New")
        .Property<&MatShader, &MatSetShader>("shader")
        .Property<&MatRenderQueue, &Material::SetRenderQueue>("renderQueue")
        .Property<&MatMainTexture, &Material::SetMainTexture>("mainTexture")
        .Property<&Material::mainTextureOffset, &Material::SetMainTextureOffset>("mainTextureOffset")
        .Property<&Material::mainTextureScale, &Material::SetMainTextureScale>("mainTextureScale")
        .Property<luabind::Select<Color() const>(&Material::color),
                  luabind::Select<void(Color)>(&Material::SetColor)>("color")
        .Method<&Material::HasProperty>("HasProperty")
        .Method<&Material::GetFloat>("GetFloat")
        .Method<&Material::SetFloat>("SetFloat")
        .Method<&Material::GetInt>("GetInt")
        .Method<&Material::SetInt>("SetInt")
        .Method<luabind::Select<Color(const std::string&) const>(&Material::GetColor)>("GetColor")
        .Method<luabind::Select<void(const std::string&, Color)>(&Material::SetColor)>("SetColor")
        .Method<&Material::GetVector>("GetVector")
        .Method<&Material::SetVector>("SetVector")
        .Method<&MatGetTexture>("GetTexture")
        .Method<&Material::SetTexture>("SetTexture")
        .Method<&Material::GetTextureOffset>("GetTextureOffset")
        .Method<&Material::SetTextureOffset>("SetTextureOffset")
        .Method<&Material::GetTextureScale>("GetTextureScale")
        .Method<&Material::SetTextureScale>("SetTextureScale")
        .Method<&Material::EnableKeyword>("EnableKeyword")
        .Method<&Material::DisableKeyword>("DisableKeyword")
        .Method<&Material::IsKeywordEnabled>("IsKeywordEnabled");

    // Cameras.
    lua.Enum<CameraClearFlags>("CameraClearFlags", {{"Skybox", CameraClearFlags::Skybox},
                                                    {"SolidColor", CameraClearFlags::SolidColor},
                                                    {"Depth", CameraClearFlags::Depth},
                                                    {"Nothing", CameraClearFlags::Nothing}});
    // The static properties call C++ on each read. allCameras collects and sorts anew every time,
    // and allCamerasCount does the same work just to count, so a script loop should keep the
    // result in a local. Assigning rect or pixelRect passes through the clamping in SetRect, so
    // the value read back can differ from the one assigned.
    lua.Bind<Camera>("Camera")
        .Base<Component>()
        .StaticProperty<&Camera::main>("main")
        .StaticProperty<&Camera::allCameras>("allCameras")
        .StaticProperty<&Camera::allCamerasCount>("allCamerasCount")
        .Property<&Camera::orthographic>("orthographic")
        .Property<&Camera::orthographicSize>("orthographicSize")
        .Property<&Camera::fieldOfView>("fieldOfView")
        .Property<&Camera::nearClipPlane>("nearClipPlane")
        .Property<&Camera::farClipPlane>("farClipPlane")
        .Property<&Camera::depth>("depth")
        .Property<&Camera::cullingMask>("cullingMask")
        .Property<&Camera::clearFlags>("clearFlags")
        .Property<&Camera::backgroundColor>("backgroundColor")
        .Property<&Camera::rect, &Camera::SetRect>("rect")
        .Property<&Camera::pixelRect, &Camera::SetPixelRect>("pixelRect")
        .ReadOnly<&Camera::pixelWidth>("pixelWidth")
        .ReadOnly<&Camera::pixelHeight>("pixelHeight")
        .ReadOnly<&Camera::aspect>("aspect")
        .Property<&CamTarget, &CamSetTarget>("targetTexture")
        .Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint")
        .Method<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint")
        .Method<&Camera::WorldToViewportPoint>("WorldToViewportPoint")
        .Method<&Camera::ViewportToWorldPoint>("ViewportToWorldPoint")
        .Method<&Camera::ScreenToViewportPoint>("ScreenToViewportPoint")
        .Method<&Camera::ViewportToScreenPoint>("ViewportToScreenPoint")
        .Method<&Camera::ScreenPointToRay>("ScreenPointToRay")
        .Method<&Camera::ViewportPointToRay>("ViewportPointToRay")
        .Method<&Camera::Render>("Render");

    // Renderers and sorting.
    lua.Bind<SortingLayer>("SortingLayer")
        .Static<&SortingLayer::NameToID>("NameToID")
        .Static<&SortingLayer::IDToName>("IDToName")
        .Static<&SortingLayer::GetLayerValue>("GetLayerValue")
        .StaticProperty<&SortingLayer::layers>("layers");
    // Members such as sortingOrder and castShadows are bound directly, whereas materials and the
    // sorting layer go through setters. The layer can be assigned by name or by ID.
    lua.Bind<Renderer>("Renderer")
        .Base<Component>()
        .Property<&RMaterial, &Renderer::SetMaterial>("material")
        .Property<&Renderer::sharedMaterial, &Renderer::SetSharedMaterial>("sharedMaterial")
        .Property<&RMaterials, &Renderer::SetMaterials>("materials")
        .Property<&RSharedMaterials, &Renderer::SetSharedMaterials>("sharedMaterials")
        .Property<&Renderer::sortingOrder>("sortingOrder")
        .Property<&Renderer::sortingLayerName, &Renderer::SetSortingLayerName>("sortingLayerName")
        .Property<&Renderer::sortingLayerID, &Renderer::SetSortingLayerID>("sortingLayerID")
        .Property<&Renderer::receiveShadows>("receiveShadows")
        .Property<&Renderer::castShadows>("castShadows")
        .ReadOnly<&Renderer::isVisible>("isVisible");
    lua.Enum<SpriteDrawMode>("SpriteDrawMode", {{"Simple", SpriteDrawMode::Simple},
                                                {"Sliced", SpriteDrawMode::Sliced},
                                                {"Tiled", SpriteDrawMode::Tiled}});
    // Sprite and size are assigned through setter methods, while color, the flips and drawMode are
    // written straight to the members. Bounds can be read but not assigned.
    lua.Bind<SpriteRenderer>("SpriteRenderer")
        .Base<Renderer>()
        .Property<&SRSprite, &SpriteRenderer::SetSprite>("sprite")
        .Property<&SpriteRenderer::color>("color")
        .Property<&SpriteRenderer::flipX>("flipX")
        .Property<&SpriteRenderer::flipY>("flipY")
        .Property<&SpriteRenderer::drawMode>("drawMode")
        .Property<&SpriteRenderer::size, &SpriteRenderer::SetSize>("size")
        .ReadOnly<&SpriteRenderer::bounds>("bounds");
    // Adds no members of its own; the binding gives scripts the type name along with what Renderer
    // offers.
    lua.Bind<MeshRenderer>("MeshRenderer").Base<Renderer>();
    // Reading `bones` yields a new list, so changing one entry in it has no effect on the renderer
    // until the list is assigned back.
    lua.Bind<SkinnedMeshRenderer>("SkinnedMeshRenderer")
        .Base<Renderer>()
        .Property<&SkinnedMeshRenderer::rootBone, &SkinnedMeshRenderer::SetRootBone>("rootBone")
        .Property<&SkinBones, &SkinSetBones>("bones")
        .Property<&SkinnedMeshRenderer::updateWhenOffscreen>("updateWhenOffscreen");
    // Derives from Component, not Renderer, so it declares its own sorting properties. Unlike on
    // Renderer the layer ID is read-only, and a script changes the layer through sortingLayerName.
    lua.Bind<SortingGroup>("SortingGroup")
        .Base<Component>()
        .Property<&SortingGroup::sortingOrder>("sortingOrder")
        .Property<&SortingGroup::sortingLayerName, &SortingGroup::SetSortingLayerName>("sortingLayerName")
        .ReadOnly<&SortingGroup::sortingLayerID>("sortingLayerID");

    // Particle systems.
    lua.Enum<ParticleSystemStopBehavior>("ParticleSystemStopBehavior",
                                         {{"StopEmittingAndClear", ParticleSystemStopBehavior::StopEmittingAndClear},
                                          {"StopEmitting", ParticleSystemStopBehavior::StopEmitting}});
    lua.Enum<ParticleSystemScalingMode>("ParticleSystemScalingMode",
                                        {{"Hierarchy", ParticleSystemScalingMode::Hierarchy},
                                         {"Local", ParticleSystemScalingMode::Local},
                                         {"Shape", ParticleSystemScalingMode::Shape}});
    // Bursts are passed to and from the emission settings by value. Changing the count of a burst
    // obtained from GetBurst leaves the system alone until the burst is handed back with SetBurst.
    lua.Bind<ParticleBurst>("ParticleBurst")
        .Static<&NewBurst>("New")
        .Property<&ParticleBurst::time>("time")
        .Property<&ParticleBurst::count>("count")
        .Property<&ParticleBurst::cycleCount>("cycleCount")
        .Property<&ParticleBurst::repeatInterval>("repeatInterval")
        .Property<&ParticleBurst::probability>("probability")
        .Operators();
    // Each entry names the field's type by hand because the macro uses it for the getter's result
    // and the setter's parameter. A new setting in MainModule needs its own entry here before
    // scripts can see it.
    lua.Bind<ParticleMain>("ParticleMainSettings")
        .MAIN_PROP(float, duration)
        .MAIN_PROP(bool, loop)
        .MAIN_PROP(bool, prewarm)
        .MAIN_PROP(float, startDelay)
        .MAIN_PROP(float, startLifetime)
        .MAIN_PROP(float, startSpeed)
        .MAIN_PROP(float, startSize)
        .MAIN_PROP(Color, startColor)
        .MAIN_PROP(float, simulationSpeed)
        .MAIN_PROP(bool, useUnscaledTime)
        .MAIN_PROP(bool, playOnAwake)
        .MAIN_PROP(int, maxParticles)
        .MAIN_PROP(ParticleSystemScalingMode, scalingMode);
    // Burst indices go to the module as the script gave them, with no shift between Lua's usual
    // counting from 1 and C++'s from 0. The burst count is changed through SetBurstCount, not by
    // writing a member.
    lua.Bind<ParticleEmission>("ParticleEmissionSettings")
        .Property<[](const ParticleEmission& e) { return e.E().enabled; },
                  [](ParticleEmission& e, bool v) { e.E().enabled = v; }>("enabled")
        .Property<[](const ParticleEmission& e) { return e.E().rateOverTime; },
                  [](ParticleEmission& e, float v) { e.E().rateOverTime = v; }>("rateOverTime")
        .Property<[](const ParticleEmission& e) { return e.E().burstCount(); },
                  [](ParticleEmission& e, int n) { e.E().SetBurstCount(n); }>("burstCount")
        .Method<[](const ParticleEmission& e, int i) { return e.E().GetBurst(i); }>("GetBurst")
        .Method<[](ParticleEmission& e, int i, ParticleBurst b) { e.E().SetBurst(i, b); }>("SetBurst")
        .Method<[](const ParticleEmission& e) { return e.E().GetBursts(); }>("GetBursts")
        .Method<[](ParticleEmission& e, std::vector<ParticleBurst> b) { e.E().SetBursts(std::move(b)); }>(
            "SetBursts");
    // `main` and `emission` are read-only in the sense that the view cannot be replaced; the
    // settings inside it stay writable. Play, Stop, Pause, Clear and Simulate use the wrappers
    // above for their optional arguments, and Select picks the IsAlive overload that takes none.
    lua.Bind<ParticleSystem>("ParticleSystem")
        .Base<Component>()
        .ReadOnly<&PsMain>("main")
        .ReadOnly<&PsEmission>("emission")
        .Property<&ParticleSystem::randomSeed>("randomSeed")
        .Method<&PsPlay>("Play")
        .Method<&PsStop>("Stop")
        .Method<&PsPause>("Pause")
        .Method<&PsClear>("Clear")
        .Method<&PsSimulate>("Simulate")
        .Method<&ParticleSystem::Emit>("Emit")
        .Method<luabind::Select<bool() const>(&ParticleSystem::IsAlive)>("IsAlive")
        .ReadOnly<&ParticleSystem::isPlaying>("isPlaying")
        .ReadOnly<&ParticleSystem::isPaused>("isPaused")
        .ReadOnly<&ParticleSystem::isEmitting>("isEmitting")
        .ReadOnly<&ParticleSystem::isStopped>("isStopped")
        .ReadOnly<&ParticleSystem::particleCount>("particleCount")
        .ReadOnly<&ParticleSystem::time>("time")
        .ReadOnly<&PsTotalEmitted>("totalEmitted");
}
