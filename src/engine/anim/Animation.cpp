/*
 * Plays named clips on a node. Each state pairs a name with a clip and carries its own time,
 * weight and fade; the playback calls just set these values. Step, driven by Update or
 * FixedUpdate, advances them, collects the events passed on the way and fires them once all states
 * are settled. States that end or fade out go through StopState, so the next Play begins at time
 * zero.
 */
#include "engine/anim/Animation.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"

namespace engine {

void Animation::AddClip(std::shared_ptr<AnimationClip> clip, const std::string& name) {
    if (!clip) throw HostError("Animation.AddClip: no clip");
    if (auto* s = GetState(name)) {
        *s = AnimationState(name, std::move(clip));
        return;
    }
    states_.push_back(std::make_shared<AnimationState>(name, std::move(clip)));
}

void Animation::RemoveClip(const std::string& name) {
    std::erase_if(states_, [&](const std::shared_ptr<AnimationState>& s) { return s->name() == name; });
}

std::shared_ptr<AnimationClip> Animation::GetClip(const std::string& name) const {
    auto* s = GetState(name);
    return s ? s->clip() : nullptr;
}

// The pointer belongs to states_ and must not be kept past a RemoveClip of that name.
AnimationState* Animation::GetState(const std::string& name) const {
    for (auto& s : states_)
        if (s->name() == name) return s.get();
    return nullptr;
}

// The first setting that is not Default wins, in the order state, component, clip. With a Default
// state, a component set to Loop and a clip set to Once, the clip loops.
WrapMode Animation::EffectiveWrap(const AnimationState& s) const {
    if (s.wrapMode != WrapMode::Default) return s.wrapMode;
    if (wrapMode != WrapMode::Default) return wrapMode;
    if (s.clip() && s.clip()->wrapMode != WrapMode::Default) return s.clip()->wrapMode;
    return WrapMode::Once;
}

// fadeSpeed_ 0 means no fade is running. fresh_ marks the next step as the first one, which the
// event search needs to know.
void Animation::StopState(AnimationState& s) {
    s.enabled = false;
    s.time = 0;
    s.weight = 0;
    s.fadeSpeed_ = 0;
    s.fadeTarget_ = 1;
    s.fresh_ = true;
}

bool Animation::Play(const std::string& name, PlayMode mode) {
    AnimationState* target = GetState(name);
    if (!target) {
        Log::Warning("Animation.Play: no animation named \"" + name + "\" on " + (node() ? node()->GetName() : std::string("?")));
        return false;
    }
    // Without StopAll, states on other layers keep playing alongside the target.
    for (auto& s : states_)
        if (s.get() != target && s->enabled && (mode == PlayMode::StopAll || s->layer == target->layer)) StopState(*s);
    // A target that is already playing keeps its time, so calling Play again does not restart it;
    // Rewind does. In both cases it jumps to full weight and drops any running fade.
    if (!target->enabled) {
        target->enabled = true;
        target->fresh_ = true;
    }
    target->weight = 1.f;
    target->fadeTarget_ = 1.f;
    target->fadeSpeed_ = 0;
    return true;
}

bool Animation::Play(PlayMode mode) {
    if (!clip_) return false;
    // The default clip may be registered under another name, so it is matched by pointer first and
    // added under its own name if that finds nothing.
    for (auto& s : states_)
        if (s->clip() == clip_) return Play(s->name(), mode);
    AddClip(clip_, clip_->GetName());
    return Play(clip_->GetName(), mode);
}

void Animation::CrossFade(const std::string& name, float fadeLength, PlayMode mode) {
    AnimationState* target = GetState(name);
    if (!target) {
        Log::Warning("Animation.CrossFade: no animation named \"" + name + "\"");
        return;
    }
    // There is no time to fade over, and the rate below would divide by zero, so this switches at
    // once.
    if (fadeLength <= 0) {
        Play(name, mode);
        return;
    }
    // The rate covers a full weight of 1 in fadeLength: 0.25 seconds gives 4 per second, so a
    // state at weight 0.5 is out after 0.125 seconds.
    float rate = 1.f / fadeLength;
    for (auto& s : states_) {
        if (s.get() == target || !s->enabled) continue;
        // Outgoing states stay enabled and keep advancing; Step stops them when their weight
        // reaches zero.
        if (mode == PlayMode::StopAll || s->layer == target->layer) {
            s->fadeTarget_ = 0;
            s->fadeSpeed_ = rate;
        }
    }
    // A target that is already playing fades on from its current weight and time, which avoids a
    // visible jump.
    if (!target->enabled) {
        target->enabled = true;
        target->fresh_ = true;
        target->weight = 0;
    }
    target->fadeTarget_ = 1.f;
    target->fadeSpeed_ = rate;
}

// Changes this one state and leaves the weights of the others alone. An unknown name is ignored
// without a log entry.
void Animation::Blend(const std::string& name, float targetWeight, float fadeLength) {
    AnimationState* s = GetState(name);
    if (!s) return;
    if (!s->enabled) {
        s->enabled = true;
        s->fresh_ = true;
        s->weight = 0;
    }
    s->fadeTarget_ = targetWeight;
    if (fadeLength <= 0) {
        s->weight = targetWeight;
        s->fadeSpeed_ = 0;
    } else {
        s->fadeSpeed_ = 1.f / fadeLength;
    }
}

void Animation::Stop() {
    for (auto& s : states_) StopState(*s);
}

void Animation::Stop(const std::string& name) {
    if (auto* s = GetState(name)) StopState(*s);
}

// Playing states go on from time zero; enabled flags, weights and fades are kept.
void Animation::Rewind() {
    for (auto& s : states_) {
        s->time = 0;
        s->fresh_ = true;
    }
}

void Animation::Rewind(const std::string& name) {
    if (auto* s = GetState(name)) {
        s->time = 0;
        s->fresh_ = true;
    }
}

bool Animation::IsPlaying(const std::string& name) const {
    auto* s = GetState(name);
    return s && s->enabled;
}

bool Animation::isPlaying() const {
    return std::any_of(states_.begin(), states_.end(), [](const auto& s) { return s->enabled; });
}

void Animation::Step(float dt) {
    struct Due {
        std::vector<const AnimationEvent*> events;
        std::shared_ptr<AnimationClip> clip;  // keeps the events alive while they are sent
    };
    // Events are sent after the loop because their handlers may call Play, Stop or RemoveClip,
    // which must not change states halfway through the step.
    std::vector<Due> due;
    auto snapshot = states_;
    for (auto& sp : snapshot) {
        AnimationState& s = *sp;
        if (!s.enabled) continue;
        WrapMode wm = EffectiveWrap(s);
        bool looping = wm == WrapMode::Loop || wm == WrapMode::PingPong;
        float prev = s.time;
        s.time += dt * s.speed;
        // Looping and ClampForever states do not end here, and their time keeps growing past the
        // length.
        bool ends = !looping && wm != WrapMode::ClampForever && s.time >= s.length();
        if (s.clip()) {
            Due d{{}, s.clip()};
            // Events are cut off at the clip's end: with length 1, a step from 0.9 to 1.1 searches
            // from 0.9 to 1.0.
            double to = ends ? double(s.length()) : double(s.time);
            if (!looping && wm == WrapMode::ClampForever) to = std::min(double(s.time), double(s.length()));
            s.clip()->EventsBetween(prev, to, s.fresh_, looping, d.events);
            if (!d.events.empty()) due.push_back(std::move(d));
        }
        s.fresh_ = false;
        if (s.fadeSpeed_ > 0) {
            float step = s.fadeSpeed_ * dt;
            // Clamping to the target makes the equality test below exact: weight 0.9 with target 1
            // and step 0.2 lands on 1, not 1.1.
            if (s.weight < s.fadeTarget_) s.weight = std::min(s.fadeTarget_, s.weight + step);
            else s.weight = std::max(s.fadeTarget_, s.weight - step);
            if (s.weight == s.fadeTarget_) s.fadeSpeed_ = 0;
            // A finished fade-out frees the state. The continue skips the check for the clip's
            // end, since the state is already reset.
            if (s.fadeTarget_ <= 0 && s.weight <= 0) {
                StopState(s);
                continue;
            }
        }
        // Comes after the event search because StopState sets the time back to zero.
        if (ends) StopState(s);
    }
    if (node())
        for (auto& d : due) AnimationClip::Fire(*node(), d.events, d.clip->GetName());
}

void Animation::OnEnable() {
    // clip_ must be set by now, which Instantiate ensures by reading fields while the tree is
    // inactive. A state already playing is not restarted.
    if (playAutomatically && clip_ && !isPlaying()) Play();
}

void Animation::Update() {
    // animatePhysics selects either this clock or the fixed one in FixedUpdate, so time is not
    // advanced by both.
    if (!animatePhysics) Step(Runtime::Get().time.deltaTime);
}

void Animation::FixedUpdate() {
    if (animatePhysics) Step(Runtime::Get().time.fixedDeltaTime);
}

void Animation::Deserialize(const nlohmann::json& f, const TemplateContext&) {
    // The list is read before "clip", because a string there is looked up among these states
    // first. Entries that do not resolve are skipped.
    if (auto it = f.find("clips"); it != f.end() && it->is_array()) {
        for (auto& c : *it)
            if (auto clip = AnimationClip::Resolve(c)) AddClip(clip);
    }
    if (auto it = f.find("clip"); it != f.end() && !it->is_null()) {
        if (it->is_string()) {
            clip_ = GetClip(it->get<std::string>());
            if (!clip_) clip_ = AnimationClip::Resolve(*it);
        } else {
            clip_ = AnimationClip::Resolve(*it);
        }
        // Registers a default clip that was not in the list, so it can also be played by name.
        if (clip_ && !GetState(clip_->GetName())) AddClip(clip_);
    }
    // A missing key keeps the present value.
    playAutomatically = f.value("playAutomatically", playAutomatically);
    animatePhysics = f.value("animatePhysics", animatePhysics);
    if (auto it = f.find("wrapMode"); it != f.end()) wrapMode = ParseWrapMode(*it);
}

void Animation::Serialize(nlohmann::json& f, const Node*) const {
    auto clips = nlohmann::json::array();
    for (auto& s : states_) {
        auto j = s->clip()->ToJson();
        // The state's name replaces the clip's own, since AddClip can register a clip under a
        // different one.
        j["name"] = s->name();
        clips.push_back(std::move(j));
    }
    f["clips"] = std::move(clips);
    if (clip_) f["clip"] = clip_->GetName();
    f["playAutomatically"] = playAutomatically;
    f["animatePhysics"] = animatePhysics;
    f["wrapMode"] = WrapModeName(wrapMode);
}

} // namespace engine
