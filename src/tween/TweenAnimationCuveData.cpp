#include "tween/TweenAnimationCuveData.h"

#include <nlohmann/json.hpp>

#include "engine/HostError.h"

using engine::AnimationCurve;
using engine::Keyframe;

// A new member needs a case here and a shape in Shape; without the case it plays as a straight
// line.
const char* TweenTypeName(TweenType type) {
    switch (type) {
    case TweenType::Line: return "Line";
    case TweenType::EasyIn: return "EasyIn";
    case TweenType::EasyOut: return "EasyOut";
    case TweenType::EasyInOut: return "EasyInOut";
    case TweenType::OutBack: return "OutBack";
    case TweenType::ScaleBack: return "ScaleBack";
    }
    return "Line";
}

std::shared_ptr<TweenAnimationCuveData> TweenAnimationCuveData::FromJson(const std::string& name,
                                                                       const nlohmann::json& doc) {
    if (!doc.is_object()) throw engine::HostError("an easing curve must be a JSON object");
    // A "kind" that is present but not a string makes the JSON library throw, and LoadCurve logs
    // that like any other bad curve.
    std::string kind = doc.value("kind", std::string());
    if (kind == "TweenAnimationCuveData") {
        auto it = doc.find("mAnimationCurve");
        if (it == doc.end() || !it->is_object())
            throw engine::HostError("an easing curve asset needs an \"mAnimationCurve\" object");
        return std::make_shared<TweenAnimationCuveData>(name, AnimationCurve::FromJson(*it));
    }
    // Here the document is itself the curve, so all of it is passed on rather than a nested
    // object.
    if (kind == "AnimationCurve") return std::make_shared<TweenAnimationCuveData>(name, AnimationCurve::FromJson(doc));
    throw engine::HostError("an easing curve asset has kind \"" + kind +
                            "\" (expected \"TweenAnimationCuveData\" or \"AnimationCurve\")");
}

namespace {

// The shapes, all from (0, 0) to (1, 1). Cubic Hermite segments with the slopes below give the
// usual polynomials exactly: t*t, 1-(1-t)^2, smoothstep, and the back-ease cubic
// 1 + 2.70158 (t-1)^3 + 1.70158 (t-1)^2 (overshoots to about 1.1 near t = 0.58).
AnimationCurve Shape(const std::string& easing) {
    // The end slope of 2 is what makes this t*t: halfway through time the value is 0.25.
    if (easing == "EasyIn") return AnimationCurve({Keyframe(0, 0, 0, 0), Keyframe(1, 1, 2, 2)});
    if (easing == "EasyOut") return AnimationCurve({Keyframe(0, 0, 2, 2), Keyframe(1, 1, 0, 0)});
    if (easing == "EasyInOut") return AnimationCurve::EaseInOut(0, 0, 1, 1);
    if (easing == "OutBack") {
        // The start slope is the cubic's derivative at t = 0: 3 * 2.70158 - 2 * 1.70158 = 4.70158.
        // At t = 1 the derivative is 0.
        constexpr float c1 = 1.70158f, c3 = c1 + 1;
        return AnimationCurve({Keyframe(0, 0, 3 * c3 - 2 * c1, 3 * c3 - 2 * c1), Keyframe(1, 1, 0, 0)});
    }
    if (easing == "ScaleBack") {
        // A pop: up past the target to 1.2, back below it to 0.95, settling at 1.
        return AnimationCurve({Keyframe(0, 0, 3, 3), Keyframe(0.5f, 1.2f, 0, 0), Keyframe(0.8f, 0.95f, 0, 0),
                               Keyframe(1, 1, 0, 0)});
    }
    return AnimationCurve::Linear(0, 0, 1, 1);
}

} // namespace

std::shared_ptr<TweenAnimationCuveData> TweenAnimationCuveData::BuiltIn(const std::string& curveName) {
    static const std::string kPrefix = "TweenAnimationData_";
    // Searching from position 0 only makes this a "starts with" test. "TweenAnimationData_OutBack"
    // becomes "OutBack"; the prefix must stay equal to BaseTween::kCurvePrefix.
    std::string easing = curveName.rfind(kPrefix, 0) == 0 ? curveName.substr(kPrefix.size()) : curveName;
    return std::make_shared<TweenAnimationCuveData>(curveName, Shape(easing));
}
