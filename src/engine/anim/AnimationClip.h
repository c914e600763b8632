#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/Asset.h"
#include "engine/anim/AnimationCurve.h"
#include "engine/anim/SendMessage.h"

namespace engine {

class Node;

// A point of a clip at which a method of the node's components is called by name
// (see Messages). The argument is the string, else the float, else the int parameter
// (the first one set, in that order).
struct AnimationEvent {
    float time = 0;
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;
    MessageArg Argument() const;
};

// An animation clip: a name, a length in seconds, how it wraps, and its events. Headless: the
// clip's curves are not sampled onto properties; players advance its time and raise its events.
class AnimationClip : public Asset {
public:
    AnimationClip(std::string name, float length, WrapMode wrapMode = WrapMode::Default);
    const char* TypeName() const override { return "AnimationClip"; }

    float length() const { return length_; }
    void SetLength(float seconds) { length_ = seconds < 0 ? 0 : seconds; }
    float frameRate = 30.f;
    WrapMode wrapMode;
    bool legacy = false;
    // A looping clip restarts at its end (wrap mode Loop or PingPong).
    bool isLooping() const { return wrapMode == WrapMode::Loop || wrapMode == WrapMode::PingPong; }

    const std::vector<AnimationEvent>& events() const { return events_; }
    void AddEvent(AnimationEvent e);
    void SetEvents(std::vector<AnimationEvent> e);

    // The events passed when the clip's play time moves from `from` to `to` seconds (times of
    // a looping clip run on past its length: one lap per length). Events exactly at `from` count
    // only with `includeFrom` (the first step after the clip starts).
    void EventsBetween(double from, double to, bool includeFrom, bool looping, std::vector<const AnimationEvent*>& out) const;
    // Sends each event's method to the node's components.
    static void Fire(Node& node, const std::vector<const AnimationEvent*>& events, const std::string& clipName);

    // {"name": "Att", "length": 1.2, "wrapMode": "Loop", "frameRate": 30,
    //  "events": [{"time": 1.2, "functionName": "OnAnimationFinish", "stringParameter": ""}]}
    static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& doc);
    nlohmann::json ToJson() const;

    // Where templates find clips they name (bundles register themselves here).
    static inline std::function<std::shared_ptr<AnimationClip>(const std::string&)> Lookup;
    // A clip given in a template: a name (through Lookup) or an object (FromJson).
    static std::shared_ptr<AnimationClip> Resolve(const nlohmann::json& doc);

private:
    float length_;
    std::vector<AnimationEvent> events_;
};

} // namespace engine
