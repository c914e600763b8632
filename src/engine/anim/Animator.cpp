/*
 * Runs layered state machines described by a shared controller: it reads and writes the controller
 * as JSON, and for each animator keeps parameter values and a run record per layer. Rebind builds
 * params_ and layers_ from the controller, and the code indexes both layer lists with the same
 * number, so it must run again after the controller's layers or parameters change. Step picks
 * transitions, advances times, ends blends, and raises clip events last. Play and the cross-fade
 * calls write the same run records that Step reads. A record's next is negative unless a blend is
 * under way.
 */
#include "engine/anim/Animator.h"
#include "engine/anim/RegisterComponents.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/ComponentRegistry.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/anim/Animation.h"

namespace engine {

// ---- Controller ------------------------------------------------------------------------------

int AnimatorControllerLayer::FindState(const std::string& n) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return int(i);
    return -1;
}

std::vector<std::shared_ptr<AnimationClip>> AnimatorController::animationClips() const {
    std::vector<std::shared_ptr<AnimationClip>> out;
    for (auto& l : layers)
        for (auto& s : l.states)
            if (s.motion && std::find(out.begin(), out.end(), s.motion) == out.end()) out.push_back(s.motion);
    return out;
}

namespace {
AnimatorControllerParameterType ParseParamType(const std::string& s) {
    if (s == "Float") return AnimatorControllerParameterType::Float;
    if (s == "Int") return AnimatorControllerParameterType::Int;
    if (s == "Bool") return AnimatorControllerParameterType::Bool;
    if (s == "Trigger") return AnimatorControllerParameterType::Trigger;
    throw HostError("unknown animator parameter type \"" + s + "\"");
}
const char* ParamTypeName(AnimatorControllerParameterType t) {
    switch (t) {
    case AnimatorControllerParameterType::Float: return "Float";
    case AnimatorControllerParameterType::Int: return "Int";
    case AnimatorControllerParameterType::Bool: return "Bool";
    case AnimatorControllerParameterType::Trigger: return "Trigger";
    }
    return "Bool";
}
AnimatorConditionMode ParseMode(const std::string& s) {
    if (s == "If") return AnimatorConditionMode::If;
    if (s == "IfNot") return AnimatorConditionMode::IfNot;
    if (s == "Greater") return AnimatorConditionMode::Greater;
    if (s == "Less") return AnimatorConditionMode::Less;
    if (s == "Equals") return AnimatorConditionMode::Equals;
    if (s == "NotEqual") return AnimatorConditionMode::NotEqual;
    throw HostError("unknown transition condition \"" + s + "\"");
}
const char* ModeName(AnimatorConditionMode m) {
    switch (m) {
    case AnimatorConditionMode::If: return "If";
    case AnimatorConditionMode::IfNot: return "IfNot";
    case AnimatorConditionMode::Greater: return "Greater";
    case AnimatorConditionMode::Less: return "Less";
    case AnimatorConditionMode::Equals: return "Equals";
    case AnimatorConditionMode::NotEqual: return "NotEqual";
    }
    return "If";
}

std::vector<AnimatorStateTransition> ParseTransitions(const nlohmann::json& arr) {
    std::vector<AnimatorStateTransition> out;
    if (!arr.is_array()) throw HostError("transitions must be an array");
    for (auto& t : arr) {
        AnimatorStateTransition tr;
        // Only "to" is required. Whether that state exists is not checked here; StartTransition
        // finds out when the transition is taken. The defaults give an immediate switch, as
        // duration is 0.
        tr.destinationState = t.at("to").get<std::string>();
        tr.hasExitTime = t.value("hasExitTime", false);
        tr.exitTime = t.value("exitTime", 1.f);
        tr.duration = t.value("duration", 0.f);
        tr.hasFixedDuration = t.value("hasFixedDuration", true);
        tr.offset = t.value("offset", 0.f);
        if (auto c = t.find("conditions"); c != t.end())
            for (auto& cd : *c)
                tr.conditions.push_back({ParseMode(cd.value("mode", std::string("If"))), cd.at("parameter").get<std::string>(),
                                         cd.value("threshold", 0.f)});
        out.push_back(std::move(tr));
    }
    return out;
}

nlohmann::json TransitionsJson(const std::vector<AnimatorStateTransition>& ts) {
    auto arr = nlohmann::json::array();
    for (auto& t : ts) {
        auto conds = nlohmann::json::array();
        for (auto& c : t.conditions) conds.push_back({{"mode", ModeName(c.mode)}, {"parameter", c.parameter}, {"threshold", c.threshold}});
        arr.push_back({{"to", t.destinationState}, {"conditions", conds}, {"hasExitTime", t.hasExitTime},
                       {"exitTime", t.exitTime}, {"duration", t.duration}, {"hasFixedDuration", t.hasFixedDuration},
                       {"offset", t.offset}});
    }
    return arr;
}
} // namespace

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const nlohmann::json& doc) {
    if (!doc.is_object()) throw HostError("an animator controller must be an object");
    auto c = std::make_shared<AnimatorController>(doc.value("name", std::string()));
    if (auto it = doc.find("parameters"); it != doc.end()) {
        for (auto& p : *it) {
            AnimatorControllerParameter par;
            par.name = p.at("name").get<std::string>();
            par.type = ParseParamType(p.value("type", std::string("Bool")));
            if (auto d = p.find("default"); d != p.end()) {
                if (d->is_boolean()) par.defaultBool = d->get<bool>();
                else if (d->is_number()) {
                    // A numeric default fills both fields, since the type decides later which one
                    // is read; 2.7 is kept as 2.7 and as 2.
                    par.defaultFloat = d->get<float>();
                    par.defaultInt = int(d->get<float>());
                }
            }
            c->parameters.push_back(std::move(par));
        }
    }
    auto it = doc.find("layers");
    if (it == doc.end() || !it->is_array()) throw HostError("an animator controller needs \"layers\"");
    for (auto& l : *it) {
        AnimatorControllerLayer layer;
        layer.name = l.value("name", std::string("Base Layer"));
        layer.defaultState = l.value("defaultState", std::string());
        // The layer being read is not in c->layers yet, so the list is empty only for the first
        // one: it gets full weight and later ones 0.
        layer.defaultWeight = l.value("defaultWeight", c->layers.empty() ? 1.f : 0.f);
        if (auto s = l.find("states"); s != l.end()) {
            for (auto& sd : *s) {
                AnimatorState st;
                st.name = sd.at("name").get<std::string>();
                st.tag = sd.value("tag", std::string());
                st.speed = sd.value("speed", 1.f);
                st.speedParameter = sd.value("speedParameter", std::string());
                // A clip name that Resolve cannot find leaves motion null, like a missing or null
                // "clip": the state still exists and can be entered but raises no events.
                if (auto m = sd.find("clip"); m != sd.end() && !m->is_null()) st.motion = AnimationClip::Resolve(*m);
                if (auto t = sd.find("transitions"); t != sd.end()) st.transitions = ParseTransitions(*t);
                layer.states.push_back(std::move(st));
            }
        }
        if (auto a = l.find("anyStateTransitions"); a != l.end()) layer.anyStateTransitions = ParseTransitions(*a);
        // This must come after the states are read. An empty defaultState is allowed, and Rebind
        // then starts at state 0.
        if (!layer.defaultState.empty() && layer.FindState(layer.defaultState) < 0)
            throw HostError("layer " + layer.name + ": default state \"" + layer.defaultState + "\" does not exist");
        c->layers.push_back(std::move(layer));
    }
    return c;
}

nlohmann::json AnimatorController::ToJson() const {
    auto params = nlohmann::json::array();
    for (auto& p : parameters) {
        nlohmann::json j{{"name", p.name}, {"type", ParamTypeName(p.type)}};
        if (p.type == AnimatorControllerParameterType::Bool) j["default"] = p.defaultBool;
        else if (p.type == AnimatorControllerParameterType::Float) j["default"] = p.defaultFloat;
        else if (p.type == AnimatorControllerParameterType::Int) j["default"] = p.defaultInt;
        params.push_back(std::move(j));
    }
    auto layersJ = nlohmann::json::array();
    for (auto& l : layers) {
        auto states = nlohmann::json::array();
        for (auto& s : l.states) {
            nlohmann::json sj{{"name", s.name}, {"tag", s.tag}, {"speed", s.speed}, {"speedParameter", s.speedParameter},
                              {"transitions", TransitionsJson(s.transitions)}};
            // The clip is embedded whole rather than by name, so loading needs no Lookup, but a
            // clip shared by two states becomes two separate clips.
            if (s.motion) sj["clip"] = s.motion->ToJson();
            states.push_back(std::move(sj));
        }
        layersJ.push_back({{"name", l.name}, {"defaultState", l.defaultState}, {"defaultWeight", l.defaultWeight},
                           {"states", states}, {"anyStateTransitions", TransitionsJson(l.anyStateTransitions)}});
    }
    return {{"name", GetName()}, {"parameters", params}, {"layers", layersJ}};
}

std::shared_ptr<AnimatorController> AnimatorController::Resolve(const nlohmann::json& doc) {
    if (doc.is_string()) {
        std::string name = doc.get<std::string>();
        if (Lookup)
            if (auto c = Lookup(name)) return c;
        Log::Warning("animator controller \"" + name + "\" not found");
        return nullptr;
    }
    return FromJson(doc);
}

// ---- Animator --------------------------------------------------------------------------------

int Animator::StringToHash(const std::string& name) {
    uint32_t h = 2166136261u;  // FNV-1a
    // unsigned char keeps bytes above 127 from being sign-extended before the xor, so the hash
    // does not depend on the platform's char. The product wraps at 32 bits, and the result as an
    // int may be negative.
    for (unsigned char ch : name) {
        h ^= ch;
        h *= 16777619u;
    }
    return int(h);
}

void Animator::SetRuntimeAnimatorController(std::shared_ptr<AnimatorController> c) {
    // The new controller must be in place before Rebind reads it. Parameter values and layer times
    // are lost, even when the same controller is set again.
    controller_ = std::move(c);
    Rebind();
}

void Animator::Rebind() {
    params_.clear();
    layers_.clear();
    bound_ = controller_ != nullptr;
    if (!controller_) return;
    // Values are copied, so animators sharing a controller do not see each other's parameters.
    for (auto& p : controller_->parameters) params_.push_back({p.name, p.type, p.defaultFloat, p.defaultInt, p.defaultBool});
    for (auto& l : controller_->layers) {
        LayerRun run;
        // max turns a default state that is not found into state 0, so a layer with states is
        // never left without a current one.
        if (!l.states.empty()) run.current = l.defaultState.empty() ? 0 : std::max(0, l.FindState(l.defaultState));
        run.weight = l.defaultWeight;
        layers_.push_back(run);
    }
}

void Animator::OnEnable() {
    // Parameters and times survive a disable only when keepAnimatorStateOnDisable is set and a
    // controller is bound; otherwise even values set before enabling go back to their defaults.
    if (!keepAnimatorStateOnDisable || !bound_) Rebind();
}

const Animator::Param* Animator::FindParam(const std::string& name, AnimatorControllerParameterType type, const char* op) const {
    for (auto& p : params_) {
        if (p.name != name) continue;
        // A trigger may be used where a bool is asked for, as both live in p.b, but SetTrigger on
        // a bool parameter is refused with the warning.
        if (p.type != type && !(type == AnimatorControllerParameterType::Bool && p.type == AnimatorControllerParameterType::Trigger)) {
            Log::Warning(std::string("Animator.") + op + ": parameter \"" + name + "\" is a " + ParamTypeName(p.type));
            return nullptr;
        }
        return &p;
    }
    Log::Warning(std::string("Animator.") + op + ": parameter \"" + name + "\" does not exist" +
                 (node() ? " on " + node()->GetName() : std::string()));
    return nullptr;
}

Animator::Param* Animator::FindParam(const std::string& name, AnimatorControllerParameterType type, const char* op) {
    return const_cast<Param*>(static_cast<const Animator*>(this)->FindParam(name, type, op));
}

void Animator::SetBool(const std::string& n, bool v) {
    if (auto* p = FindParam(n, AnimatorControllerParameterType::Bool, "SetBool")) p->b = v;
}
bool Animator::GetBool(const std::string& n) const {
    auto* p = FindParam(n, AnimatorControllerParameterType::Bool, "GetBool");
    return p && p->b;
}
void Animator::SetFloat(const std::string& n, float v) {
    if (auto* p = FindParam(n, AnimatorControllerParameterType::Float, "SetFloat")) p->f = v;
}
float Animator::GetFloat(const std::string& n) const {
    auto* p = FindParam(n, AnimatorControllerParameterType::Float, "GetFloat");
    return p ? p->f : 0.f;
}
void Animator::SetInteger(const std::string& n, int v) {
    if (auto* p = FindParam(n, AnimatorControllerParameterType::Int, "SetInteger")) p->i = v;
}
int Animator::GetInteger(const std::string& n) const {
    auto* p = FindParam(n, AnimatorControllerParameterType::Int, "GetInteger");
    return p ? p->i : 0;
}
void Animator::SetTrigger(const std::string& n) {
    // The flag stays up over any number of steps until ConsumeTriggers lowers it for a transition
    // that names it, or ResetTrigger, SetBool or Rebind changes it.
    if (auto* p = FindParam(n, AnimatorControllerParameterType::Trigger, "SetTrigger")) p->b = true;
}
void Animator::ResetTrigger(const std::string& n) {
    if (auto* p = FindParam(n, AnimatorControllerParameterType::Trigger, "ResetTrigger")) p->b = false;
}
bool Animator::HasParameter(const std::string& n) const {
    return std::any_of(params_.begin(), params_.end(), [&](const Param& p) { return p.name == n; });
}

bool Animator::Resolve(const std::string& stateName, int layer, int& outLayer, int& outState) const {
    if (!controller_) return false;
    std::string layerName, shortName = stateName;
    // "Base Layer.Run" splits at the first dot into layer "Base Layer" and state "Run".
    if (auto dot = stateName.find('.'); dot != std::string::npos) {
        layerName = stateName.substr(0, dot);
        shortName = stateName.substr(dot + 1);
    }
    auto& ls = controller_->layers;
    for (int li = 0; li < int(ls.size()); ++li) {
        // A negative layer searches them all in order, and the first match wins.
        if (layer >= 0 && li != layer) continue;
        // The whole name is tried first, so a state whose own name has a dot is found before the
        // text is read as layer and state.
        int si = ls[size_t(li)].FindState(stateName);
        if (si < 0 && !layerName.empty() && ls[size_t(li)].name == layerName) si = ls[size_t(li)].FindState(shortName);
        if (si >= 0) {
            outLayer = li;
            outState = si;
            return true;
        }
    }
    return false;
}

void Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
    int li, si;
    if (!Resolve(stateName, layer, li, si)) {
        Log::Warning("Animator.Play: state \"" + stateName + "\" not found" + (node() ? " on " + node()->GetName() : std::string()));
        return;
    }
    LayerRun& run = layers_[size_t(li)];
    const AnimatorState& st = controller_->layers[size_t(li)].states[size_t(si)];
    // An infinite time stands for none given. Playing the current state that way lets it run on,
    // but during a blend, or with a time such as 0, it is restarted.
    bool keep = std::isinf(normalizedTime) && run.current == si && run.next < 0;
    run.next = -1;
    if (keep) return;
    run.current = si;
    run.time = std::isinf(normalizedTime) ? 0.0 : double(normalizedTime) * st.length();
    // Makes the next Step include events exactly at the start time, such as one at 0.
    run.fresh = true;
}

void Animator::PlayInFixedTime(const std::string& stateName, int layer, float fixedTime) {
    int li, si;
    if (!Resolve(stateName, layer, li, si)) {
        Log::Warning("Animator.PlayInFixedTime: state \"" + stateName + "\" not found");
        return;
    }
    float len = controller_->layers[size_t(li)].states[size_t(si)].length();
    // Play multiplies by the length again: 0.5 s into a 2 s state passes 0.25. Infinity goes
    // through unchanged so that it still means none given, and li pins the search to the layer
    // found here.
    Play(stateName, li, std::isinf(fixedTime) ? fixedTime : (len > 0 ? fixedTime / len : 0.f));
}

void Animator::CrossFade(const std::string& stateName, float normalizedDuration, int layer, float normalizedOffset) {
    int li, si;
    if (!Resolve(stateName, layer, li, si)) {
        Log::Warning("Animator.CrossFade: state \"" + stateName + "\" not found");
        return;
    }
    LayerRun& run = layers_[size_t(li)];
    const auto& states = controller_->layers[size_t(li)].states;
    // The duration is a fraction of the state being left, the offset a fraction of the one being
    // entered: 0.25 while in a 2 s state fades for 0.5 s. With no current state the length counts
    // as 1.
    float curLen = run.current >= 0 ? states[size_t(run.current)].length() : 1.f;
    CrossFadeInFixedTime(stateName, normalizedDuration * curLen, li,
                         std::isinf(normalizedOffset) ? 0.f : normalizedOffset * states[size_t(si)].length());
}

void Animator::CrossFadeInFixedTime(const std::string& stateName, float duration, int layer, float offset) {
    int li, si;
    if (!Resolve(stateName, layer, li, si)) {
        Log::Warning("Animator.CrossFadeInFixedTime: state \"" + stateName + "\" not found");
        return;
    }
    LayerRun& run = layers_[size_t(li)];
    // With nothing to blend from, or no time to do it, the switch is immediate.
    if (duration <= 0 || run.current < 0) {
        run.next = -1;
        run.current = si;
        run.time = offset;
        run.fresh = true;
        return;
    }
    // The old state stays current until Step finds the blend finished. A blend already under way
    // is replaced: its target is dropped and the current state remains the source.
    run.next = si;
    run.nextTime = offset;
    run.nextFresh = true;
    run.transitionElapsed = 0;
    run.transitionDuration = duration;
}

AnimatorStateInfo Animator::Info(int layer, int state, double time) const {
    AnimatorStateInfo info;
    if (!controller_ || layer < 0 || size_t(layer) >= controller_->layers.size() || state < 0) return info;
    const auto& l = controller_->layers[size_t(layer)];
    const AnimatorState& s = l.states[size_t(state)];
    info.name = s.name;
    info.fullPath = l.name + "." + s.name;
    info.tag = s.tag;
    info.fullPathHash = StringToHash(info.fullPath);
    info.shortNameHash = StringToHash(s.name);
    info.tagHash = StringToHash(s.tag);
    info.length = s.length();
    info.speed = s.speed;
    info.speedMultiplier = s.speedParameter.empty() ? 1.f : GetFloat(s.speedParameter);
    info.loop = s.loop();
    // Passes 1 on later laps: 3 s in a 1.2 s looping state gives 2.5, the middle of the third lap.
    // A state without length reads 1, as if finished.
    info.normalizedTime = info.length > 0 ? float(time / info.length) : 1.f;
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || size_t(layer) >= layers_.size()) return {};
    return Info(layer, layers_[size_t(layer)].current, layers_[size_t(layer)].time);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (layer < 0 || size_t(layer) >= layers_.size() || layers_[size_t(layer)].next < 0) return {};
    return Info(layer, layers_[size_t(layer)].next, layers_[size_t(layer)].nextTime);
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && size_t(layer) < layers_.size() && layers_[size_t(layer)].next >= 0;
}

std::vector<AnimatorClipInfo> Animator::GetCurrentAnimatorClipInfo(int layer) const {
    std::vector<AnimatorClipInfo> out;
    if (!controller_ || layer < 0 || size_t(layer) >= layers_.size()) return out;
    const LayerRun& run = layers_[size_t(layer)];
    if (run.current < 0) return out;
    const AnimatorState& s = controller_->layers[size_t(layer)].states[size_t(run.current)];
    if (!s.motion) return out;
    // Weight left to the state being faded out: 0.1 s into a 0.4 s blend this is 0.75, and
    // GetNextAnimatorClipInfo gives the other 0.25.
    float w = run.next >= 0 && run.transitionDuration > 0 ? float(1.0 - run.transitionElapsed / run.transitionDuration) : 1.f;
    out.push_back({s.motion, w});
    return out;
}

std::vector<AnimatorClipInfo> Animator::GetNextAnimatorClipInfo(int layer) const {
    std::vector<AnimatorClipInfo> out;
    if (!IsInTransition(layer)) return out;
    const LayerRun& run = layers_[size_t(layer)];
    const AnimatorState& s = controller_->layers[size_t(layer)].states[size_t(run.next)];
    if (s.motion) out.push_back({s.motion, float(run.transitionElapsed / std::max(run.transitionDuration, 1e-9))});
    return out;
}

std::string Animator::GetLayerName(int layer) const {
    if (!controller_ || layer < 0 || size_t(layer) >= controller_->layers.size()) return {};
    return controller_->layers[size_t(layer)].name;
}

int Animator::GetLayerIndex(const std::string& name) const {
    if (!controller_) return -1;
    for (size_t i = 0; i < controller_->layers.size(); ++i)
        if (controller_->layers[i].name == name) return int(i);
    return -1;
}

float Animator::GetLayerWeight(int layer) const {
    return layer >= 0 && size_t(layer) < layers_.size() ? layers_[size_t(layer)].weight : 0.f;
}

void Animator::SetLayerWeight(int layer, float w) {
    if (layer >= 0 && size_t(layer) < layers_.size()) layers_[size_t(layer)].weight = w;
}

void Animator::StartPlayback() { recorderMode_ = AnimatorRecorderMode::Playback; }
void Animator::StopPlayback() { recorderMode_ = AnimatorRecorderMode::Offline; }

void Animator::SetPlaybackTime(float t) {
    playbackTime_ = t;
    // The time is in seconds and goes to the current state of every layer at once. No events are
    // raised for the time jumped over, and outside playback the value is only remembered.
    if (recorderMode_ == AnimatorRecorderMode::Playback)
        for (size_t li = 0; li < layers_.size(); ++li) layers_[li].time = t;
}

void Animator::ForceStateNormalizedTime(float nt) {
    if (!controller_) return;
    for (size_t li = 0; li < layers_.size(); ++li) {
        LayerRun& run = layers_[li];
        if (run.current < 0) continue;
        // Only the time moves: events in between are skipped, and run.fresh is left alone, so this
        // does not count as a new start.
        run.time = double(nt) * controller_->layers[li].states[size_t(run.current)].length();
    }
}

bool Animator::ConditionsHold(const AnimatorStateTransition& t) const {
    // All conditions must hold, so a transition without any passes. A parameter that does not
    // exist fails its condition, even for IfNot and NotEqual.
    for (auto& c : t.conditions) {
        const Param* p = nullptr;
        for (auto& x : params_)
            if (x.name == c.parameter) p = &x;
        if (!p) return false;
        float v = p->type == AnimatorControllerParameterType::Float ? p->f
                  : p->type == AnimatorControllerParameterType::Int ? float(p->i)
                                                                    : (p->b ? 1.f : 0.f);
        bool ok = false;
        switch (c.mode) {
        case AnimatorConditionMode::If: ok = p->b; break;
        case AnimatorConditionMode::IfNot: ok = !p->b; break;
        case AnimatorConditionMode::Greater: ok = v > c.threshold; break;
        case AnimatorConditionMode::Less: ok = v < c.threshold; break;
        case AnimatorConditionMode::Equals: ok = v == c.threshold; break;
        case AnimatorConditionMode::NotEqual: ok = v != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::ConsumeTriggers(const AnimatorStateTransition& t) {
    // Only triggers this transition names are lowered; others wait for a transition of their own.
    for (auto& c : t.conditions)
        for (auto& p : params_)
            if (p.name == c.parameter && p.type == AnimatorControllerParameterType::Trigger) p.b = false;
}

void Animator::StartTransition(int li, const AnimatorStateTransition& t) {
    const auto& layer = controller_->layers[size_t(li)];
    int dest = layer.FindState(t.destinationState);
    if (dest < 0) {
        Log::Warning("Animator: transition to a missing state \"" + t.destinationState + "\"");
        return;
    }
    // Triggers are consumed only once the destination is known to exist, so a missing state leaves
    // trigger and layer untouched.
    ConsumeTriggers(t);
    LayerRun& run = layers_[size_t(li)];
    float curLen = run.current >= 0 ? layer.states[size_t(run.current)].length() : 1.f;
    // A duration of 0.25 in a 2 s state is 0.25 s when fixed and 0.5 s otherwise.
    double dur = t.hasFixedDuration ? t.duration : t.duration * curLen;
    double startTime = double(t.offset) * layer.states[size_t(dest)].length();
    // On an instant switch Step advances the new state in the same call, with fresh set so that
    // events at its start time count.
    if (dur <= 0) {
        run.current = dest;
        run.time = startTime;
        run.fresh = true;
        run.next = -1;
        return;
    }
    run.next = dest;
    run.nextTime = startTime;
    run.nextFresh = true;
    run.transitionElapsed = 0;
    run.transitionDuration = dur;
}

float Animator::StateSpeed(const AnimatorState& s) const {
    float m = 1.f;
    // A parameter that is missing or not a Float leaves the factor at 1, without a warning, as
    // this runs on every step.
    if (!s.speedParameter.empty())
        for (auto& p : params_)
            if (p.name == s.speedParameter && p.type == AnimatorControllerParameterType::Float) m = p.f;
    return s.speed * m;
}

void Animator::Step(float dt) {
    if (!controller_) return;
    auto ctrl = controller_;  // event receivers may replace the controller
    struct Due {
        std::vector<const AnimationEvent*> events;
        // The event pointers point into the clip, so it is held here until they are fired, even if
        // a receiver drops the controller.
        std::shared_ptr<AnimationClip> clip;
    };
    std::vector<Due> due;
    auto advance = [&](const AnimatorState& st, double& time, bool& fresh) {
        double prev = time;
        // A negative speed moves time back, and EventsBetween then reports nothing.
        time += double(dt) * speed * StateSpeed(st);
        if (st.motion) {
            Due d{{}, st.motion};
            // fresh makes the first step count events at prev itself; later steps exclude it, as
            // the step before already raised them.
            st.motion->EventsBetween(prev, time, fresh, st.loop(), d.events);
            if (!d.events.empty()) due.push_back(std::move(d));
        }
        fresh = false;
    };
    for (size_t li = 0; li < layers_.size() && li < ctrl->layers.size(); ++li) {
        LayerRun& run = layers_[li];
        const auto& layer = ctrl->layers[li];
        if (run.current < 0) continue;
        // Transitions are looked for when the layer is not blending already.
        if (run.next < 0) {
            const AnimatorState& cur = layer.states[size_t(run.current)];
            // This is the position before the step, so exit time 1 is met in the step after the
            // end is reached, once the events at the end have been raised. It keeps growing over
            // loops: an exit time of 0.9 holds from then on, not once a lap.
            float nt = cur.length() > 0 ? float(run.time / cur.length()) : 1.f;
            const AnimatorStateTransition* take = nullptr;
            // Transitions from any state come first, and list order decides between those that
            // hold. The destination may not be the current state, or a lasting condition would
            // restart it on each step.
            for (auto& t : layer.anyStateTransitions)
                if (t.destinationState != cur.name && ConditionsHold(t) && (!t.hasExitTime || nt >= t.exitTime)) {
                    take = &t;
                    break;
                }
            // A state's own transition with neither condition nor exit time is never taken, or it
            // would fire in the first step.
            if (!take)
                for (auto& t : cur.transitions)
                    if ((t.hasExitTime || !t.conditions.empty()) && ConditionsHold(t) && (!t.hasExitTime || nt >= t.exitTime)) {
                        take = &t;
                        break;
                    }
            // This may change run.current at once, so the state is looked up again below.
            if (take) StartTransition(int(li), *take);
        }
        advance(layer.states[size_t(run.current)], run.time, run.fresh);
        if (run.next >= 0) {
            advance(layer.states[size_t(run.next)], run.nextTime, run.nextFresh);
            // Blends run on plain dt, untouched by speed: a 0.25 s blend stepped by 0.1 ends in
            // the third step.
            run.transitionElapsed += dt;
            if (run.transitionElapsed >= run.transitionDuration) {
                // The target takes over with the time it has already played, so it does not jump
                // back.
                run.current = run.next;
                run.time = run.nextTime;
                run.fresh = run.nextFresh;
                run.next = -1;
            }
        }
    }
    // Events are fired after all layers have advanced, since receivers may call Play or change the
    // controller, which would alter layers_ during the loop.
    if (node())
        for (auto& d : due) AnimationClip::Fire(*node(), d.events, d.clip->GetName());
}

// Moves by dt at once, also in playback mode, where the frame callbacks below do nothing.
void Animator::Update(float dt) { Step(dt); }

void Animator::Update() {
    // Update and FixedUpdate split the update modes between them, so an animator is advanced by
    // just one of the two.
    if (recorderMode_ == AnimatorRecorderMode::Playback || updateMode == AnimatorUpdateMode::AnimatePhysics) return;
    const Time& t = Runtime::Get().time;
    Step(updateMode == AnimatorUpdateMode::UnscaledTime ? t.unscaledDeltaTime : t.deltaTime);
}

void Animator::FixedUpdate() {
    if (recorderMode_ == AnimatorRecorderMode::Playback || updateMode != AnimatorUpdateMode::AnimatePhysics) return;
    Step(Runtime::Get().time.fixedDeltaTime);
}

void Animator::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    // Setting the controller rebinds. A name that cannot be found clears the present one, while an
    // absent or null field keeps it.
    if (auto it = f.find("controller"); it != f.end() && !it->is_null()) SetRuntimeAnimatorController(AnimatorController::Resolve(*it));
    speed = f.value("speed", speed);
    // Clamped before the cast, so a number out of range, such as 7, becomes 2.
    updateMode = AnimatorUpdateMode(std::clamp(f.value("updateMode", int(updateMode)), 0, 2));
    cullingMode = AnimatorCullingMode(std::clamp(f.value("cullingMode", int(cullingMode)), 0, 2));
    applyRootMotion = f.value("applyRootMotion", applyRootMotion);
    keepAnimatorStateOnDisable = f.value("keepAnimatorStateOnDisable", keepAnimatorStateOnDisable);
}

void Animator::Serialize(nlohmann::json& f, const Node*) const {
    // The controller is embedded whole. Parameter values, layer times and weights are not written,
    // so loading starts from the controller's defaults.
    if (controller_) f["controller"] = controller_->ToJson();
    f["speed"] = speed;
    f["updateMode"] = int(updateMode);
    f["cullingMode"] = int(cullingMode);
    f["applyRootMotion"] = applyRootMotion;
    f["keepAnimatorStateOnDisable"] = keepAnimatorStateOnDisable;
}

namespace anim {
void RegisterComponents() {
    ComponentRegistry::Register<Animation>("Animation");
    ComponentRegistry::Register<Animator>("Animator");
}
} // namespace anim

} // namespace engine
