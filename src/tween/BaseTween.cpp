/*
 * Runs the clock shared by the tweens and finds the easing curves they play through. A tween kind
 * stores its range, calls InitTweenType to pick a curve and then Go; from there Update advances
 * the time each frame and passes the shaped value to UpdateProgress. Content curves and built-in
 * ones sit in two static maps shared by all tweens, and a missing content curve is remembered as
 * null so that it is searched for and reported once.
 */
#include "tween/BaseTween.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "bundles/AssetBundleLoad.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

std::unordered_map<std::string, std::shared_ptr<TweenAnimationCuveData>> BaseTween::TweenAnimDataDic;

namespace {

// Built-in curves by name, made once each, for curves the content does not hold.
std::unordered_map<std::string, std::shared_ptr<TweenAnimationCuveData>>& BuiltInCurves() {
    // Created on first use, so it does not depend on the order in which static objects are built.
    static std::unordered_map<std::string, std::shared_ptr<TweenAnimationCuveData>> curves;
    return curves;
}

std::shared_ptr<TweenAnimationCuveData> BuiltInCurve(const std::string& curveName) {
    auto& curves = BuiltInCurves();
    auto it = curves.find(curveName);
    if (it == curves.end()) it = curves.emplace(curveName, TweenAnimationCuveData::BuiltIn(curveName)).first;
    return it->second;
}

// Returns null for every failure after logging it, since a missing curve must not stop the tween
// that asked for it.
std::shared_ptr<TweenAnimationCuveData> LoadCurve(const std::string& curveName) {
    std::string path = std::string(BaseTween::kCurveFolder) + curveName;
    std::shared_ptr<engine::Asset> asset;
    try {
        std::string fileName;
        asset = Bundle::AssetBundleLoad::Instance().LoadResources(path, "asset", fileName);
    } catch (const std::exception& e) {
        engine::Log::Error("easing curve " + path + " cannot be loaded: " + e.what());
    }
    // The loader may hand back a finished curve or the raw JSON bytes; both are accepted. After a
    // failed load the asset is null, both casts fail and null is returned.
    if (auto curve = std::dynamic_pointer_cast<TweenAnimationCuveData>(asset)) return curve;
    if (auto raw = std::dynamic_pointer_cast<engine::RawAsset>(asset)) {
        try {
            auto doc = nlohmann::json::parse(raw->bytes().begin(), raw->bytes().end());
            return TweenAnimationCuveData::FromJson(curveName, doc);
        } catch (const std::exception& e) {
            engine::Log::Error("easing curve " + path + " is not a valid curve: " + e.what());
        }
    } else if (asset) {
        engine::Log::Error("easing curve " + path + " is a " + asset->TypeName() + ", not a curve");
    }
    return nullptr;
}

} // namespace

void BaseTween::ClearCurveCache() {
    // Tweens that already hold a curve keep it alive through their own shared pointer.
    TweenAnimDataDic.clear();
    BuiltInCurves().clear();
}

bool BaseTween::IsPlaying(engine::Node* go) {
    if (!go) return false;
    auto* t = go->GetComponent<BaseTween>();
    return t && t->IsRun;
}

void BaseTween::InitTweenType(const std::string& animationDataName) {
    std::string curveName = kCurvePrefix + animationDataName;
    // Restarting with the same easing skips the map lookup. The next line does the same for a
    // tween running on the built-in curve.
    if (mTweenData && mTweenData->GetName() == curveName) return;
    if (!mTweenData && fallback_ && fallback_->GetName() == curveName) return;
    auto it = TweenAnimDataDic.find(curveName);
    if (it == TweenAnimDataDic.end()) {
        auto curve = LoadCurve(curveName);
        if (!curve)
            engine::Log::Warning("easing curve " + std::string(kCurveFolder) + curveName +
                                 " is not in the content; tweens use the built-in " + curveName);
        // A null curve is stored too; that entry is what prevents a second load and a second
        // warning.
        it = TweenAnimDataDic.emplace(curveName, std::move(curve)).first;
    }
    mTweenData = it->second;
    // At most one of the two pointers is set, so an old fallback cannot outlive a switch to a
    // content curve.
    fallback_ = mTweenData ? nullptr : BuiltInCurve(curveName);
}

void BaseTween::Go() {
    IsRun = true;
    IsAdd = true;
    SetEnabled(true);
    // The finish callback, duration and loop type are left alone, so they must be set before this
    // call.
    ProgressValue = 0;
}

void BaseTween::Stop() {
    IsRun = false;
    SetEnabled(false);
    ProgressValue = 0;
}

void BaseTween::OnDisable() {
    IsRun = false;
    ProgressValue = 0;
}

void BaseTween::CallBackFinish() {
    IsRun = false;
    SetEnabled(false);
    ProgressValue = 0;
    if (FinishCallBack) {
        // The callback is moved out and the member cleared before the call. It therefore fires
        // once, and a callback that starts this same tween again can set a new one without losing
        // it.
        TweenCallbackDelegate callback = std::move(FinishCallBack);
        FinishCallBack = nullptr;
        callback();
    }
}

void BaseTween::Update() {
    if (!IsRun) return;
    float dt = engine::Runtime::Get().time.deltaTime;
    ProgressValue += IsAdd ? dt : -dt;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. At 1.75 of 2 seconds, a frame of 0.5 gives 2, not 2.25.
    ProgressValue = std::clamp(ProgressValue, 0.f, std::max(TweenTime, 0.f));
    // A zero duration applies the end value at once.
    float timeProgress = TweenTime > 0 ? ProgressValue / TweenTime : 1.f;
    const TweenAnimationCuveData* curve = CurveInUse();
    // Runs before the end is handled, so the last value is in place when the finish callback is
    // called. Without any curve the progress is used as it is.
    UpdateProgress(curve ? curve->GetValueByProgress(timeProgress) : timeProgress);
    // Only the edge the time is moving towards counts, so a frame without elapsed time (time
    // scale 0) leaves a tween where it is instead of ending it.
    bool atEnd = IsAdd && ProgressValue >= TweenTime;
    bool atStart = !IsAdd && ProgressValue <= 0;
    if (!atEnd && !atStart) return;
    switch (mLoopType) {
    // The time stays at the edge and runs back from there; the finish callback is not called.
    case TweenLoopType::PingPong: IsAdd = !IsAdd; break;
    case TweenLoopType::Loop: ProgressValue = atEnd ? 0.f : 1.f; break;
    case TweenLoopType::Once:
    default:
        ProgressValue = 0;
        CallBackFinish();
        break;
    }
}
