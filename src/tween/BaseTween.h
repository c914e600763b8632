#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Component.h"
#include "engine/Delegate.h"
#include "engine/Node.h"
#include "tween/TweenAnimationCuveData.h"

// A tween's no-argument finish callback.
using TweenCallbackDelegate = engine::Delegate<void()>;

// The common part of every tween kind: advances its time by the scaled frame time, shapes it
// through a named easing curve and hands the curve value to UpdateProgress; loops, ping-pongs or
// ends with the finish callback. A node carries at most one tween of each kind.
class BaseTween : public engine::Component {
public:
    const char* TypeName() const override { return "BaseTween"; }

    // Curves loaded so far by curve name, failures included (stored as none): each name is looked
    // up in the content once for the whole run.
    static std::unordered_map<std::string, std::shared_ptr<TweenAnimationCuveData>> TweenAnimDataDic;
    // Where the curve assets lie in the content.
    static constexpr const char* kCurveFolder = "Zentrik/GameResources/TweenAnimationData/";
    static constexpr const char* kCurvePrefix = "TweenAnimationData_";

    std::shared_ptr<TweenAnimationCuveData> mTweenData;
    float TweenTime = 0;
    TweenLoopType mLoopType = TweenLoopType::Once;
    TweenCallbackDelegate FinishCallBack;
    bool IsRun = false;
    float ProgressValue = 0;  // elapsed time, within 0..TweenTime
    bool IsAdd = true;        // time runs forwards

    // True when the first tween found on `go` (of any kind) is running.
    static bool IsPlaying(engine::Node* go);

    // Stops without calling the finish callback (which stays set).
    void Stop();

    // Selects the curve "TweenAnimationData_" + `animationDataName`.
    void InitTweenType(const std::string& animationDataName);

    // The curve in use as the frame update evaluates it: the content's curve, or the built-in one
    // of the same name when the content has none.
    const TweenAnimationCuveData* CurveInUse() const { return mTweenData ? mTweenData.get() : fallback_.get(); }

    // Forgets every loaded curve (tests).
    static void ClearCurveCache();

protected:
    // Applies the curve value `progress` to the tweened property.
    virtual void UpdateProgress(float progress) = 0;

    // Starts from the beginning: running, forwards, enabled.
    void Go();
    void CallBackFinish();

    void Update() override;
    void OnDisable() override;

    // Finds the component of kind T on `go`, adding one if there is none.
    template <class T>
    static T* GetOrAdd(engine::Node* go) {
        if (!go) return nullptr;
        if (auto* t = go->GetComponent<T>()) return t;
        return go->AddComponent<T>();
    }

private:
    std::shared_ptr<TweenAnimationCuveData> fallback_;
};

template <class T>
void StopTween(engine::Node* go) {
    if (!go) return;
    if (auto* t = go->GetComponent<T>()) t->Stop();
}
