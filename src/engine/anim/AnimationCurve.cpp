/*
 * Evaluates keyframed curves, edits their keys, and converts curves and wrap modes to and from
 * JSON. Evaluate first maps a time outside the keys back into their range by the wrap mode of that
 * side, then Segment finds the two keys around it and blends them. Both rely on keys_ being sorted
 * by time, which SetKeys and AddKey maintain, so new code that changes keys_ should go through
 * them.
 */
#include "engine/anim/AnimationCurve.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/HostError.h"

namespace engine {

WrapMode ParseWrapMode(const nlohmann::json& v) {
    if (v.is_number_integer()) {
        int n = v.get<int>();
        switch (n) {
        case 0: return WrapMode::Default;
        case 1: return WrapMode::Once;
        case 2: return WrapMode::Loop;
        case 4: return WrapMode::PingPong;
        case 8: return WrapMode::ClampForever;
        default: throw HostError("unknown wrap mode " + std::to_string(n));
        }
    }
    if (!v.is_string()) throw HostError("a wrap mode must be a name or a number");
    std::string s = v.get<std::string>();
    if (s == "Default") return WrapMode::Default;
    if (s == "Once" || s == "Clamp") return WrapMode::Once;
    if (s == "Loop") return WrapMode::Loop;
    if (s == "PingPong") return WrapMode::PingPong;
    if (s == "ClampForever") return WrapMode::ClampForever;
    throw HostError("unknown wrap mode \"" + s + "\"");
}

const char* WrapModeName(WrapMode m) {
    switch (m) {
    case WrapMode::Default: return "Default";
    // Clamp shares this value, so a mode read as "Clamp" is written as "Once" and reads back the
    // same.
    case WrapMode::Once: return "Once";
    case WrapMode::Loop: return "Loop";
    case WrapMode::PingPong: return "PingPong";
    case WrapMode::ClampForever: return "ClampForever";
    }
    return "Default";
}

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) { SetKeys(std::move(keys)); }

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
    // Giving the facing tangents the slope of the line turns the cubic into that line; (0, 0) to
    // (2, 1) uses 0.5 on both. The outer tangents are not used by any segment.
    float s = (v1 - v0) / (t1 - t0);
    return AnimationCurve({Keyframe(t0, v0, 0, s), Keyframe(t1, v1, s, 0)});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
    // With both slopes zero only the value terms remain: from 0 to 1, a quarter of the way gives
    // 0.15625.
    return AnimationCurve({Keyframe(t0, v0, 0, 0), Keyframe(t1, v1, 0, 0)});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    return AnimationCurve({Keyframe(t0, v, 0, 0), Keyframe(t1, v, 0, 0)});
}

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
    // Keys with equal times are kept in their given order, unlike in AddKey, and act as a jump: at
    // that time the last of them wins.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    keys_ = std::move(keys);
}

int AnimationCurve::AddKey(Keyframe k) {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), k.time, [](const Keyframe& a, float t) { return a.time < t; });
    if (it != keys_.end() && it->time == k.time) return -1;
    it = keys_.insert(it, k);
    return int(it - keys_.begin());
}

int AnimationCurve::MoveKey(int index, Keyframe k) {
    if (index < 0 || size_t(index) >= keys_.size()) return -1;
    // The old key goes first, or a key moved to its own time would be refused by AddKey as a
    // duplicate.
    keys_.erase(keys_.begin() + index);
    int r = AddKey(k);
    return r;
}

void AnimationCurve::RemoveKey(int index) {
    if (index >= 0 && size_t(index) < keys_.size()) keys_.erase(keys_.begin() + index);
}

void AnimationCurve::SmoothTangents(int index, float weight) {
    if (index < 0 || size_t(index) >= keys_.size() || keys_.size() < 2) return;
    size_t i = size_t(index);
    // An end key has one neighbour, so it stands in for the missing one itself and the slope is
    // one-sided. Keys (0, 0), (1, 2), (2, 6) give key 1 the slope 6 / 2 = 3; a weight of 1 makes
    // it flat.
    const Keyframe& a = keys_[i == 0 ? 0 : i - 1];
    const Keyframe& b = keys_[i + 1 < keys_.size() ? i + 1 : i];
    float dt = b.time - a.time;
    float slope = dt != 0 ? (b.value - a.value) / dt : 0.f;
    slope *= (1.f - weight);
    keys_[i].inTangent = keys_[i].outTangent = slope;
}

float AnimationCurve::Segment(float t) const {
    // keys_ has at least two keys and t lies within [first, last].
    auto it = std::upper_bound(keys_.begin(), keys_.end(), t, [](float x, const Keyframe& k) { return x < k.time; });
    if (it == keys_.begin()) return keys_.front().value;
    if (it == keys_.end()) return keys_.back().value;
    const Keyframe& k0 = *(it - 1);
    const Keyframe& k1 = *it;
    float dt = k1.time - k0.time;
    if (dt <= 0) return k1.value;
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;
    float s = (t - k0.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    // Hermite weights: at s = 0 only h00 is 1, at s = 1 only h01, so the curve passes through both
    // keys. The tangents are slopes per unit of time while s runs from 0 to 1, hence the factor
    // dt.
    float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

float AnimationCurve::Evaluate(float t) const {
    if (keys_.empty()) return 0.f;
    if (keys_.size() == 1) return keys_[0].value;
    float t0 = keys_.front().time, t1 = keys_.back().time, span = t1 - t0;
    if (span <= 0) return keys_.front().value;
    auto wrap = [&](WrapMode m) -> float {
        float rel = t - t0;
        switch (m) {
        case WrapMode::Loop: {
            // With keys from 0 to 2, time 5 maps to 1. fmod keeps the sign, so -0.5 stays negative
            // and the added span makes it 1.5.
            float r = std::fmod(rel, span);
            if (r < 0) r += span;
            return t0 + r;
        }
        case WrapMode::PingPong: {
            float r = std::fmod(rel, 2 * span);
            if (r < 0) r += 2 * span;
            // The second half of the double span runs backwards: with keys from 0 to 2, time 3
            // maps to 4 - 3 = 1.
            return t0 + (r <= span ? r : 2 * span - r);
        }
        default: return std::clamp(t, t0, t1);
        }
    };
    if (t < t0) return Segment(wrap(preWrapMode));
    if (t > t1) return Segment(wrap(postWrapMode));
    return Segment(t);
}

AnimationCurve AnimationCurve::FromJson(const nlohmann::json& doc) {
    AnimationCurve c;
    // A bare array is read as the keys alone, leaving both wrap modes at Clamp.
    const nlohmann::json* keys = &doc;
    if (doc.is_object()) {
        if (auto it = doc.find("preWrapMode"); it != doc.end()) c.preWrapMode = ParseWrapMode(*it);
        if (auto it = doc.find("postWrapMode"); it != doc.end()) c.postWrapMode = ParseWrapMode(*it);
        auto it = doc.find("keys");
        if (it == doc.end()) throw HostError("a curve needs \"keys\"");
        keys = &*it;
    }
    if (!keys->is_array()) throw HostError("curve keys must be an array");
    std::vector<Keyframe> list;
    for (auto& k : *keys) {
        Keyframe kf;
        if (k.is_array()) {
            if (k.size() < 2) throw HostError("a curve key needs at least a time and a value");
            kf.time = k[0].get<float>();
            kf.value = k[1].get<float>();
            if (k.size() > 2) kf.inTangent = k[2].get<float>();
            if (k.size() > 3) kf.outTangent = k[3].get<float>();
        } else if (k.is_object()) {
            kf.time = k.at("time").get<float>();
            kf.value = k.at("value").get<float>();
            kf.inTangent = k.value("inTangent", 0.f);
            kf.outTangent = k.value("outTangent", 0.f);
        } else {
            throw HostError("a curve key must be an array or an object");
        }
        list.push_back(kf);
    }
    c.SetKeys(std::move(list));
    return c;
}

nlohmann::json AnimationCurve::ToJson() const {
    auto keys = nlohmann::json::array();
    for (auto& k : keys_) keys.push_back({k.time, k.value, k.inTangent, k.outTangent});
    return {{"keys", keys}, {"preWrapMode", WrapModeName(preWrapMode)}, {"postWrapMode", WrapModeName(postWrapMode)}};
}

} // namespace engine
