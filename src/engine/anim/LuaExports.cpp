// Script-visible names of the animation folder: Keyframe, AnimationCurve, AnimationEvent,
// AnimationClip, AnimationState, Animation (the named-clip player), Animator, AnimatorStateInfo,
// AnimatorClipInfo, Gradient and their enumerations. See docs/lua-api.md.
//
// Left out on purpose: clean-up of override clips (the animator has no override controllers).
#include "engine/LuaExports.h"

#include <limits>
#include <string>
#include <vector>

#include "engine/HostError.h"
#include "engine/LuaScriptOwned.h"
#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimationCurve.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Gradient.h"
#include "luabind/Luabind.h"

using namespace engine;

namespace {

// Stands for "no time given" when a script leaves the time out of an animator call. Zero is a time
// a script may well pass, so it can't serve as the marker, while negative infinity can't be
// confused with any finite time.
constexpr float kUnset = -std::numeric_limits<float>::infinity();

// Omitted arguments become 0, so Keyframe.New(1, 5) is a key at time 1 with value 5 and both
// tangents 0. A script that wants a slope has to pass the tangents or set them afterwards.
Keyframe NewKey(std::optional<float> t, std::optional<float> v, std::optional<float> in, std::optional<float> out) {
    return Keyframe(t.value_or(0), v.value_or(0), in.value_or(0), out.value_or(0));
}

// Curves are values: a script's copy changes only when it writes it back (renderers and tweens
// take copies too).
AnimationCurve NewCurve(std::optional<std::vector<Keyframe>> keys) {
    // With no list the curve starts with no keys, and the key index checks below then reject every
    // index until one is added.
    return AnimationCurve(keys.value_or(std::vector<Keyframe>{}));
}
// Returns a copy of the key list. Editing a key in that list leaves the curve as it was until the
// script assigns the list back to curve.keys, which goes through CurveSetKeys.
std::vector<Keyframe> CurveKeys(const AnimationCurve& c) { return c.keys(); }
void CurveSetKeys(AnimationCurve& c, std::vector<Keyframe> k) { c.SetKeys(std::move(k)); }
// AddKey takes either a time and a value or a whole Keyframe. One C++ name with two signatures
// can't be given to the binding as a plain function pointer, so each form has its own wrapper here
// and both are bound as "AddKey".
int CurveAddKey(AnimationCurve& c, float t, float v) { return c.AddKey(t, v); }
int CurveAddKeyframe(AnimationCurve& c, Keyframe k) { return c.AddKey(k); }
// Guards the wrappers that take a key index, before the curve is touched. Indexes count from 0:
// with 3 keys, 0 to 2 pass while -1 and 3 throw, and an empty curve rejects them all. A new
// wrapper that takes an index should call this first.
void CurveCheck(const AnimationCurve& c, int i) {
    if (i < 0 || i >= c.length())
        throw HostError("key index " + std::to_string(i) + " out of range (" + std::to_string(c.length()) + " keys)");
}
// The index from MoveKey goes back to the script, so the script need not assume that the key is
// still at i.
int CurveMoveKey(AnimationCurve& c, int i, Keyframe k) {
    CurveCheck(c, i);
    return c.MoveKey(i, k);
}
void CurveRemoveKey(AnimationCurve& c, int i) {
    CurveCheck(c, i);
    c.RemoveKey(i);
}
// The weight is optional and counts as 0 when left out.
void CurveSmooth(AnimationCurve& c, int i, std::optional<float> w) {
    CurveCheck(c, i);
    c.SmoothTangents(i, w.value_or(0));
}

// Takes just the time and the function name. The string, float and int parameters keep the
// defaults of AnimationEvent, and a script sets them through their properties before handing the
// event to a clip.
AnimationEvent NewEvent(std::optional<float> time, std::optional<std::string> fn) {
    AnimationEvent e;
    e.time = time.value_or(0);
    e.functionName = fn.value_or("");
    return e;
}

// Without arguments the clip has an empty name and length 0. It is made as a shared_ptr, the form
// that AddClip and the player's clip property accept, so a player can share ownership of a clip
// made by a script.
ScriptOwned<AnimationClip> NewClip(std::optional<std::string> name, std::optional<float> length) {
    return std::make_shared<AnimationClip>(name.value_or(""), length.value_or(0));
}
// A copy, as with curve keys: changing an event in the returned list has no effect on the clip
// until the list is assigned back to clip.events. AddEvent changes the clip directly.
std::vector<AnimationEvent> ClipEvents(const AnimationClip& c) { return c.events(); }
void ClipSetEvents(AnimationClip& c, std::vector<AnimationEvent> e) { c.SetEvents(std::move(e)); }
WrapMode ClipWrap(const AnimationClip& c) { return c.wrapMode; }
void ClipSetWrap(AnimationClip& c, WrapMode m) { c.wrapMode = m; }

// Animation states belong to their player: scripts reach them through the player and its name
// (anim:GetState("run").speed = 2), so a state outliving its player reads as an error.
struct StateRef {
    // The player handle and the state's name are all that is kept. A stored AnimationState pointer
    // would dangle once the clip is removed or the player destroyed.
    Ref<Animation> player;
    std::string name;
    // Looks the state up afresh on each access, so the returned reference is meant for immediate
    // use and should not be stored. Because the lookup goes by name, a state removed and later
    // added again under the same name is reached by an old StateRef too.
    AnimationState& S() const {
        Animation* a = player.get();
        if (!a) throw HostError("attempt to use an animation state of a destroyed Animation");
        AnimationState* s = a->GetState(name);
        if (!s) throw HostError("the animation state '" + name + "' was removed");
        return *s;
    }
};
// An unknown name gives an empty result, which a script can test for, rather than an error. The
// throwing path in S() is for a state that existed here and went away later.
std::optional<StateRef> AnimGetState(Animation& a, const std::string& name) {
    if (!a.GetState(name)) return std::nullopt;
    return StateRef{Ref<Animation>(&a), name};
}
// The list is a snapshot of the states present now: clips added later are missing from it, and an
// entry whose state has been removed throws when it is used. The entries themselves are live, so
// setting a speed through one changes the player's state.
std::vector<StateRef> AnimStates(Animation& a) {
    std::vector<StateRef> out;
    for (auto& s : a.states()) out.push_back({Ref<Animation>(&a), s->name()});
    return out;
}
// Without a name the choice of clip is left to the player's own Play(mode). The mode is
// StopSameLayer unless the script gives one, with or without a name.
bool AnimPlay(Animation& a, std::optional<std::string> name, std::optional<PlayMode> mode) {
    PlayMode m = mode.value_or(PlayMode::StopSameLayer);
    return name ? a.Play(*name, m) : a.Play(m);
}
// The name is required here, unlike in Play. anim:CrossFade("run") fades with a length of 0.3 and
// StopSameLayer.
void AnimCrossFade(Animation& a, const std::string& name, std::optional<float> fade, std::optional<PlayMode> mode) {
    a.CrossFade(name, fade.value_or(0.3f), mode.value_or(PlayMode::StopSameLayer));
}
// anim:Blend("run") aims for weight 1 with a fade of 0.3. There is no play mode to pass.
void AnimBlend(Animation& a, const std::string& name, std::optional<float> weight, std::optional<float> fade) {
    a.Blend(name, weight.value_or(1.f), fade.value_or(0.3f));
}
// A missing name is not the same as an empty one: without a name the whole player is stopped,
// while "" is passed on as a name to look for. Rewind follows the same rule.
void AnimStop(Animation& a, std::optional<std::string> name) {
    if (name) a.Stop(*name);
    else a.Stop();
}
void AnimRewind(Animation& a, std::optional<std::string> name) {
    if (name) a.Rewind(*name);
    else a.Rewind();
}
// The null check has to come first. The argument of value_or is evaluated even when the script
// gives a name, so clip->GetName() below runs in both cases and would dereference a null clip.
void AnimAddClip(Animation& a, std::shared_ptr<AnimationClip> clip, std::optional<std::string> name) {
    if (!clip) throw HostError("AddClip: a clip is required");
    // The name is copied out before the clip is moved into AddClip, since clip is empty after the
    // move. A clip called "run" added without a name is registered as "run".
    std::string n = name.value_or(clip->GetName());
    a.AddClip(std::move(clip), n);
}
// Hands out a plain pointer, null when no clip is set. The player's shared_ptr remains the owner.
AnimationClip* AnimClip(const Animation& a) { return a.clip().get(); }
void AnimSetClip(Animation& a, std::shared_ptr<AnimationClip> c) { a.SetClip(std::move(c)); }
// Scripts see this as the method IsPlaying, with an optional name, next to the property isPlaying
// for the player as a whole. The two differ in their first letter alone.
bool AnimIsPlaying(const Animation& a, std::optional<std::string> name) { return name ? a.IsPlaying(*name) : a.isPlaying(); }

// Binds a plain field of AnimationState as a read-write property; .STATE_PROP(float, speed)
// becomes a getter, a setter and the script name "speed". The name is taken from the field, so
// renaming the C++ field also renames what scripts use. Both lambdas go through S(), so reading
// and writing throw alike once the state is gone.
#define STATE_PROP(T, field)                                                     \
    Property<[](const StateRef& s) -> T { return s.S().field; },                 \
             [](StateRef& s, T v) { s.S().field = v; }>(#field)

// The four animator wrappers supply the optional arguments: an omitted layer is passed as -1 and,
// in the first three, an omitted time as kUnset. Passing 0 for either is therefore different from
// leaving it out.
void AtorPlay(Animator& a, const std::string& state, std::optional<int> layer, std::optional<float> t) {
    a.Play(state, layer.value_or(-1), t.value_or(kUnset));
}
void AtorPlayFixed(Animator& a, const std::string& state, std::optional<int> layer, std::optional<float> t) {
    a.PlayInFixedTime(state, layer.value_or(-1), t.value_or(kUnset));
}
// The duration d is required, whereas the fade of Animation's CrossFade has a default.
void AtorCrossFade(Animator& a, const std::string& state, float d, std::optional<int> layer, std::optional<float> t) {
    a.CrossFade(state, d, layer.value_or(-1), t.value_or(kUnset));
}
// Unlike the three wrappers above, an omitted time is passed as 0 here, so leaving it out and
// passing 0 are the same.
void AtorCrossFadeFixed(Animator& a, const std::string& state, float d, std::optional<int> layer,
                        std::optional<float> t) {
    a.CrossFadeInFixedTime(state, d, layer.value_or(-1), t.value_or(0.f));
}
// Builds a new list on each read, so a script that loops over it often does better to keep it in a
// local. The clips stay owned by the controller.
std::vector<AnimationClip*> AtorClips(const Animator& a) {
    std::vector<AnimationClip*> out;
    // An animator without a controller gives an empty list, so scripts can loop over the result
    // without a test.
    if (auto& c = a.runtimeAnimatorController())
        for (auto& clip : c->animationClips()) out.push_back(clip.get());
    return out;
}
// The field is a smart pointer, so it is bound through this function, which gives scripts the
// plain clip pointer, or null when there is none.
AnimationClip* ClipInfoClip(const AnimatorClipInfo& i) { return i.clip.get(); }

// A constructor has no address to bind, so the default one is wrapped in a function.
Gradient NewGradient() { return Gradient(); }
// Replaces both key lists in one call. The colorKeys and alphaKeys properties are read-only, so to
// change one list a script passes the other back unchanged.
void GradSetKeys(Gradient& g, std::vector<GradientColorKey> c, std::vector<GradientAlphaKey> a) {
    g.SetKeys(std::move(c), std::move(a));
}
// Colour and time are both required, as are alpha and time below; these keys have no defaults on
// the script side, unlike Keyframe.New.
GradientColorKey NewColorKey(Color c, float t) { return {c, t}; }
GradientAlphaKey NewAlphaKey(float a, float t) { return {a, t}; }

} // namespace

// Binds the classes and enumerations under their script names. The quoted strings are what scripts
// write, so changing one breaks existing scripts even though the C++ still builds. Enumerations
// and small value types come before the classes whose members use them.
void engine::RegisterEngineAnimLua(luabind::State& lua) {
    // The names are written out by hand, here and for the other enumerations. A new enumerator has
    // no script name until it is added to its list.
    lua.Enum<WrapMode>("WrapMode", {{"Default", WrapMode::Default},
                                    {"Once", WrapMode::Once},
                                    {"Clamp", WrapMode::Clamp},
                                    {"Loop", WrapMode::Loop},
                                    {"PingPong", WrapMode::PingPong},
                                    {"ClampForever", WrapMode::ClampForever}});
    lua.Enum<PlayMode>("PlayMode", {{"StopSameLayer", PlayMode::StopSameLayer}, {"StopAll", PlayMode::StopAll}});

    // Curves and clips.
    lua.Bind<Keyframe>("Keyframe")
        .Static<&NewKey>("New")
        .Property<&Keyframe::time>("time")
        .Property<&Keyframe::value>("value")
        .Property<&Keyframe::inTangent>("inTangent")
        .Property<&Keyframe::outTangent>("outTangent")
        .Operators();
    // The key count can't be assigned: it changes through AddKey, RemoveKey or a new list in keys.
    lua.Bind<AnimationCurve>("AnimationCurve")
        .Static<&NewCurve>("New")
        .Static<&AnimationCurve::Linear>("Linear")
        .Static<&AnimationCurve::EaseInOut>("EaseInOut")
        .Static<&AnimationCurve::Constant>("Constant")
        .Method<&AnimationCurve::Evaluate>("Evaluate")
        .Property<&CurveKeys, &CurveSetKeys>("keys")
        .ReadOnly<&AnimationCurve::length>("length")
        .Method<&CurveAddKey>("AddKey")
        .Method<&CurveAddKeyframe>("AddKey")
        .Method<&CurveMoveKey>("MoveKey")
        .Method<&CurveRemoveKey>("RemoveKey")
        .Method<&CurveSmooth>("SmoothTangents")
        .Property<&AnimationCurve::preWrapMode>("preWrapMode")
        .Property<&AnimationCurve::postWrapMode>("postWrapMode");
    lua.Bind<AnimationEvent>("AnimationEvent")
        .Static<&NewEvent>("New")
        .Property<&AnimationEvent::time>("time")
        .Property<&AnimationEvent::functionName>("functionName")
        .Property<&AnimationEvent::stringParameter>("stringParameter")
        .Property<&AnimationEvent::floatParameter>("floatParameter")
        .Property<&AnimationEvent::intParameter>("intParameter");
    // Assigning length calls SetLength, while frameRate and legacy write straight to their fields.
    // Logic that must run when a script changes one of those needs a setter bound in the same way.
    lua.Bind<AnimationClip>("AnimationClip")
        .Base<Asset>()
        .Static<&NewClip>("New")
        .Property<&AnimationClip::length, &AnimationClip::SetLength>("length")
        .Property<&AnimationClip::frameRate>("frameRate")
        .Property<&ClipWrap, &ClipSetWrap>("wrapMode")
        .Property<&AnimationClip::legacy>("legacy")
        .ReadOnly<&AnimationClip::isLooping>("isLooping")
        .Property<&ClipEvents, &ClipSetEvents>("events")
        .Method<&AnimationClip::AddEvent>("AddEvent");

    // The named-clip player.
    lua.Bind<StateRef>("AnimationState")
        .ReadOnly<[](const StateRef& s) { return s.S().name(); }>("name")
        .ReadOnly<[](const StateRef& s) { return s.S().clip().get(); }>("clip")
        .ReadOnly<[](const StateRef& s) { return s.S().length(); }>("length")
        .STATE_PROP(bool, enabled)
        .STATE_PROP(float, time)
        .STATE_PROP(float, speed)
        .STATE_PROP(float, weight)
        .STATE_PROP(int, layer)
        .STATE_PROP(WrapMode, wrapMode)
        .Property<[](const StateRef& s) { return s.S().normalizedTime(); },
                  [](StateRef& s, float t) { s.S().SetNormalizedTime(t); }>("normalizedTime");
    // GetState and states give out StateRef values, which scripts know as AnimationState, and not
    // pointers into the player. A new method that returns a state should do the same, or scripts
    // could hold on to a state that has been freed.
    lua.Bind<Animation>("Animation")
        .Base<Component>()
        .Method<&AnimAddClip>("AddClip")
        .Method<&Animation::RemoveClip>("RemoveClip")
        .Method<&Animation::GetClip>("GetClip")
        .Method<&Animation::GetClipCount>("GetClipCount")
        .Method<&AnimGetState>("GetState")
        .ReadOnly<&AnimStates>("states")
        .Property<&AnimClip, &AnimSetClip>("clip")
        .Property<&Animation::playAutomatically>("playAutomatically")
        .Property<&Animation::wrapMode>("wrapMode")
        .Property<&Animation::animatePhysics>("animatePhysics")
        .Method<&AnimPlay>("Play")
        .Method<&AnimCrossFade>("CrossFade")
        .Method<&AnimBlend>("Blend")
        .Method<&AnimStop>("Stop")
        .Method<&AnimRewind>("Rewind")
        .Method<&AnimIsPlaying>("IsPlaying")
        .ReadOnly<[](const Animation& a) { return a.isPlaying(); }>("isPlaying");

    // The animator.
    lua.Enum<AnimatorUpdateMode>("AnimatorUpdateMode", {{"Normal", AnimatorUpdateMode::Normal},
                                                        {"AnimatePhysics", AnimatorUpdateMode::AnimatePhysics},
                                                        {"UnscaledTime", AnimatorUpdateMode::UnscaledTime}});
    lua.Enum<AnimatorCullingMode>("AnimatorCullingMode",
                                  {{"AlwaysAnimate", AnimatorCullingMode::AlwaysAnimate},
                                   {"CullUpdateTransforms", AnimatorCullingMode::CullUpdateTransforms},
                                   {"CullCompletely", AnimatorCullingMode::CullCompletely}});
    lua.Enum<AnimatorRecorderMode>("AnimatorRecorderMode", {{"Offline", AnimatorRecorderMode::Offline},
                                                            {"Playback", AnimatorRecorderMode::Playback},
                                                            {"Record", AnimatorRecorderMode::Record}});
    // All fields are read-only: a script starts another state through Play or CrossFade on the
    // animator, not by editing this record.
    lua.Bind<AnimatorStateInfo>("AnimatorStateInfo")
        .ReadOnly<&AnimatorStateInfo::name>("name")
        .ReadOnly<&AnimatorStateInfo::fullPath>("fullPath")
        .ReadOnly<&AnimatorStateInfo::tag>("tag")
        .ReadOnly<&AnimatorStateInfo::fullPathHash>("fullPathHash")
        .ReadOnly<&AnimatorStateInfo::shortNameHash>("shortNameHash")
        .ReadOnly<&AnimatorStateInfo::tagHash>("tagHash")
        .ReadOnly<&AnimatorStateInfo::normalizedTime>("normalizedTime")
        .ReadOnly<&AnimatorStateInfo::length>("length")
        .ReadOnly<&AnimatorStateInfo::speed>("speed")
        .ReadOnly<&AnimatorStateInfo::speedMultiplier>("speedMultiplier")
        .ReadOnly<&AnimatorStateInfo::loop>("loop")
        .Method<&AnimatorStateInfo::IsName>("IsName")
        .Method<&AnimatorStateInfo::IsTag>("IsTag");
    lua.Bind<AnimatorClipInfo>("AnimatorClipInfo")
        .ReadOnly<&ClipInfoClip>("clip")
        .ReadOnly<&AnimatorClipInfo::weight>("weight");
    // Most members bind directly to Animator; the wrappers above are used where arguments are
    // optional or a result needs converting. Update is overloaded, so Select picks the form that
    // takes a float.
    lua.Bind<Animator>("Animator")
        .Base<Component>()
        .Static<&Animator::StringToHash>("StringToHash")
        .Property<&Animator::speed>("speed")
        .Property<&Animator::updateMode>("updateMode")
        .Property<&Animator::cullingMode>("cullingMode")
        .Property<&Animator::applyRootMotion>("applyRootMotion")
        .Property<&Animator::keepAnimatorStateOnDisable>("keepAnimatorStateOnDisable")
        .ReadOnly<&Animator::isInitialized>("isInitialized")
        .ReadOnly<&Animator::parameterCount>("parameterCount")
        .ReadOnly<&Animator::layerCount>("layerCount")
        .ReadOnly<&AtorClips>("animationClips")
        .Method<&AtorPlay>("Play")
        .Method<&AtorPlayFixed>("PlayInFixedTime")
        .Method<&AtorCrossFade>("CrossFade")
        .Method<&AtorCrossFadeFixed>("CrossFadeInFixedTime")
        .Method<&Animator::SetBool>("SetBool")
        .Method<&Animator::GetBool>("GetBool")
        .Method<&Animator::SetFloat>("SetFloat")
        .Method<&Animator::GetFloat>("GetFloat")
        .Method<&Animator::SetInteger>("SetInteger")
        .Method<&Animator::GetInteger>("GetInteger")
        .Method<&Animator::SetTrigger>("SetTrigger")
        .Method<&Animator::ResetTrigger>("ResetTrigger")
        .Method<&Animator::HasParameter>("HasParameter")
        .Method<&Animator::GetCurrentAnimatorStateInfo>("GetCurrentAnimatorStateInfo")
        .Method<&Animator::GetNextAnimatorStateInfo>("GetNextAnimatorStateInfo")
        .Method<&Animator::IsInTransition>("IsInTransition")
        .Method<&Animator::GetCurrentAnimatorClipInfo>("GetCurrentAnimatorClipInfo")
        .Method<&Animator::GetNextAnimatorClipInfo>("GetNextAnimatorClipInfo")
        .Method<&Animator::GetCurrentAnimatorClipInfoCount>("GetCurrentAnimatorClipInfoCount")
        .Method<&Animator::GetLayerName>("GetLayerName")
        .Method<&Animator::GetLayerIndex>("GetLayerIndex")
        .Method<&Animator::GetLayerWeight>("GetLayerWeight")
        .Method<&Animator::SetLayerWeight>("SetLayerWeight")
        .Method<&Animator::StartPlayback>("StartPlayback")
        .Method<&Animator::StopPlayback>("StopPlayback")
        .ReadOnly<&Animator::recorderMode>("recorderMode")
        .Property<&Animator::playbackTime, &Animator::SetPlaybackTime>("playbackTime")
        .Method<&Animator::ForceStateNormalizedTime>("ForceStateNormalizedTime")
        .Method<luabind::Select<void(float)>(&Animator::Update)>("Update")
        .Method<&Animator::Rebind>("Rebind");

    // Colour gradients.
    lua.Enum<GradientMode>("GradientMode", {{"Blend", GradientMode::Blend}, {"Fixed", GradientMode::Fixed}});
    lua.Bind<GradientColorKey>("GradientColorKey")
        .Static<&NewColorKey>("New")
        .Property<&GradientColorKey::color>("color")
        .Property<&GradientColorKey::time>("time");
    lua.Bind<GradientAlphaKey>("GradientAlphaKey")
        .Static<&NewAlphaKey>("New")
        .Property<&GradientAlphaKey::alpha>("alpha")
        .Property<&GradientAlphaKey::time>("time");
    lua.Bind<Gradient>("Gradient")
        .Static<&NewGradient>("New")
        .Property<&Gradient::mode>("mode")
        .ReadOnly<&Gradient::colorKeys>("colorKeys")
        .ReadOnly<&Gradient::alphaKeys>("alphaKeys")
        .Method<&GradSetKeys>("SetKeys")
        .Method<&Gradient::Evaluate>("Evaluate");
}
