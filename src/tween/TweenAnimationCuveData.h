#pragma once
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/Asset.h"
#include "engine/anim/AnimationCurve.h"

// The easing names; each member's name is the name of the curve asset it selects.
enum class TweenType { Line = 0, EasyIn = 1, EasyOut = 2, EasyInOut = 3, OutBack = 4, ScaleBack = 5 };
enum class TweenLoopType { Once = 0, Loop = 1, PingPong = 2 };

// "Line", "EasyIn", ... (an unknown value gives "Line").
const char* TweenTypeName(TweenType type);

// A content asset holding one keyframed easing curve, normally over 0..1.
// In the content it is an "asset" entry holding JSON:
//   {"kind": "TweenAnimationCuveData", "mAnimationCurve": {"keys": [[0, 0, 0, 2], [1, 1, 0, 0]]}}
// or the curve itself: {"kind": "AnimationCurve", "keys": [...]}.
class TweenAnimationCuveData : public engine::Asset {
public:
    TweenAnimationCuveData(std::string name, engine::AnimationCurve curve)
        : Asset(std::move(name)), mAnimationCurve(std::move(curve)) {}
    const char* TypeName() const override { return "TweenAnimationCuveData"; }

    // The curve's value at `timeProgress` (overshooting curves may leave 0..1).
    float GetValueByProgress(float timeProgress) const { return mAnimationCurve.Evaluate(timeProgress); }

    // Parses the JSON forms above; throws HostError for anything else.
    static std::shared_ptr<TweenAnimationCuveData> FromJson(const std::string& name, const nlohmann::json& doc);

    // The built-in curve used when the content has no asset of that name: shapes named like the
    // TweenType members ("TweenAnimationData_EasyIn" ...), a straight line for any other name.
    static std::shared_ptr<TweenAnimationCuveData> BuiltIn(const std::string& curveName);

    engine::AnimationCurve mAnimationCurve;
};
