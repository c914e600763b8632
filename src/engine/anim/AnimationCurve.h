#pragma once
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {

// How a clip or a curve continues outside its time range. Once and Clamp are the same mode.
enum class WrapMode { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };
// Reads "Loop", "PingPong", "Once", "Clamp", "ClampForever", "Default" or the number.
WrapMode ParseWrapMode(const nlohmann::json& v);
const char* WrapModeName(WrapMode m);

// One key of a curve: the value at a time and the slopes arriving (in) and leaving (out).
// An infinite tangent makes the segment a step (the value holds until the next key).
struct Keyframe {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;
    Keyframe() = default;
    Keyframe(float t, float v, float in = 0, float out = 0) : time(t), value(v), inTangent(in), outTangent(out) {}
    bool operator==(const Keyframe&) const = default;
};

// A keyframed curve: cubic Hermite segments between keys, sorted by time. Before the first key
// and after the last one the curve follows its pre- and post-wrap modes (clamp, loop, ping-pong).
class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // An S-shaped ease from (t0, v0) to (t1, v1), flat at both ends.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float v);

    float Evaluate(float time) const;

    const std::vector<Keyframe>& keys() const { return keys_; }
    void SetKeys(std::vector<Keyframe> keys);
    int length() const { return int(keys_.size()); }
    // Adds a key; -1 (and nothing added) when a key already sits at that time.
    int AddKey(Keyframe k);
    int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
    // Replaces key `index` (which may move in the order); returns its new index, or -1.
    int MoveKey(int index, Keyframe k);
    void RemoveKey(int index);
    // Tangents from the neighbouring keys (Catmull-Rom style) for key `index`.
    void SmoothTangents(int index, float weight = 0);

    WrapMode preWrapMode = WrapMode::Clamp;
    WrapMode postWrapMode = WrapMode::Clamp;

    // {"keys": [[time, value, inTangent, outTangent], ...] or [{"time":..,"value":..,
    //  "inTangent":..,"outTangent":..}], "preWrapMode": "Clamp", "postWrapMode": "Loop"}.
    static AnimationCurve FromJson(const nlohmann::json& doc);
    nlohmann::json ToJson() const;

private:
    float Segment(float t) const;
    std::vector<Keyframe> keys_;
};

} // namespace engine
