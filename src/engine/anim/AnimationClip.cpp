/*
 * Keeps a clip's events sorted by time, finds those that a step of play time passes, sends them to
 * a node, and converts clips to and from JSON. A player calls EventsBetween with the old and new
 * time, collects pointers into events_, and hands them to Fire. Those pointers hold only while the
 * clip lives and its event list is unchanged, so the caller must keep the clip alive until Fire
 * returns.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace engine {

MessageArg AnimationEvent::Argument() const {
    // Zero and the empty string count as unset, so an event with floatParameter 0 and intParameter
    // 3 sends 3, and one with all three unset sends an empty argument.
    if (!stringParameter.empty()) return MessageArg(stringParameter);
    if (floatParameter != 0) return MessageArg(floatParameter);
    if (intParameter != 0) return MessageArg(intParameter);
    return MessageArg();
}

AnimationClip::AnimationClip(std::string name, float length, WrapMode wm)
    : Asset(std::move(name)), wrapMode(wm), length_(length < 0 ? 0 : length) {}

void AnimationClip::AddEvent(AnimationEvent e) {
    // upper_bound puts the new event after those with the same time, so ties are raised in the
    // order they were added.
    auto it = std::upper_bound(events_.begin(), events_.end(), e.time,
                               [](float t, const AnimationEvent& x) { return t < x.time; });
    events_.insert(it, std::move(e));
}

void AnimationClip::SetEvents(std::vector<AnimationEvent> e) {
    std::stable_sort(e.begin(), e.end(), [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    events_ = std::move(e);
}

void AnimationClip::EventsBetween(double from, double to, bool includeFrom, bool looping,
                                  std::vector<const AnimationEvent*>& out) const {
    if (events_.empty() || to < from) return;
    auto inRange = [](double t, double lo, double hi, bool incLo) { return (incLo ? t >= lo : t > lo) && t <= hi; };
    double L = length_;
    if (!looping || L <= 0) {
        // Play that does not loop raises nothing past the length: with length 1.2, a step from 1.1
        // to 1.5 covers events after 1.1 up to 1.2.
        double hi = std::min(to, L);
        for (auto& e : events_)
            if (inRange(e.time, from, hi, includeFrom)) out.push_back(&e);
        return;
    }
    // Each lap shifts the events by k lengths. With length 1.2, a step from 1.1 to 1.5 visits laps
    // 0 and 1, so events at 1.2 (lap 0) and at 0.2 (1.4 in lap 1) both count.
    long long first = (long long)std::floor(from / L), last = (long long)std::floor(to / L);
    if (last - first > 1000) first = last - 1000;  // a huge step: only the last laps
    for (long long k = first; k <= last; ++k) {
        double base = double(k) * L;
        for (auto& e : events_)
            if (inRange(base + e.time, from, to, includeFrom)) out.push_back(&e);
    }
}

void AnimationClip::Fire(Node& node, const std::vector<const AnimationEvent*>& events, const std::string& clipName) {
    for (const AnimationEvent* e : events) {
        // A receiver may destroy the node, so this is checked before each event and the rest are
        // dropped.
        if (node.IsDestroyed()) return;
        if (e->functionName.empty()) continue;
        int n = Messages::Send(node, e->functionName, e->Argument(), SendMessageOptions::DontRequireReceiver);
        if (n == 0)
            Log::Error("animation event \"" + e->functionName + "\" of clip " + clipName + " on node " + node.GetName() +
                       " has no receiver");
    }
}

std::shared_ptr<AnimationClip> AnimationClip::FromJson(const nlohmann::json& doc) {
    if (!doc.is_object()) throw HostError("an animation clip must be an object");
    auto clip = std::make_shared<AnimationClip>(doc.value("name", std::string()), doc.value("length", 0.f));
    if (auto it = doc.find("wrapMode"); it != doc.end()) clip->wrapMode = ParseWrapMode(*it);
    // A true "loop" overrides whatever "wrapMode" said.
    if (doc.value("loop", false)) clip->wrapMode = WrapMode::Loop;
    clip->frameRate = doc.value("frameRate", 30.f);
    clip->legacy = doc.value("legacy", false);
    if (auto it = doc.find("events"); it != doc.end()) {
        if (!it->is_array()) throw HostError("clip events must be an array");
        std::vector<AnimationEvent> list;
        for (auto& e : *it) {
            AnimationEvent ev;
            ev.time = e.value("time", 0.f);
            ev.functionName = e.value("functionName", std::string());
            ev.stringParameter = e.value("stringParameter", std::string());
            ev.floatParameter = e.value("floatParameter", 0.f);
            ev.intParameter = e.value("intParameter", 0);
            list.push_back(std::move(ev));
        }
        clip->SetEvents(std::move(list));
    }
    return clip;
}

nlohmann::json AnimationClip::ToJson() const {
    auto evs = nlohmann::json::array();
    for (auto& e : events_)
        evs.push_back({{"time", e.time}, {"functionName", e.functionName}, {"stringParameter", e.stringParameter},
                       {"floatParameter", e.floatParameter}, {"intParameter", e.intParameter}});
    return {{"name", GetName()}, {"length", length_}, {"wrapMode", WrapModeName(wrapMode)}, {"frameRate", frameRate},
            {"legacy", legacy}, {"events", evs}};
}

std::shared_ptr<AnimationClip> AnimationClip::Resolve(const nlohmann::json& doc) {
    if (doc.is_string()) {
        std::string name = doc.get<std::string>();
        // An unset Lookup and a null result both end in the warning and a null clip, which callers
        // must accept.
        if (Lookup)
            if (auto c = Lookup(name)) return c;
        Log::Warning("animation clip \"" + name + "\" not found");
        return nullptr;
    }
    return FromJson(doc);
}

} // namespace engine
