/*
 * Starts the five kinds of tween and applies their values. The short Begin overloads fill in a
 * start value, easing or loop type and pass on to the longest one, which finds or adds the
 * component and calls Do. Do stores the range and settings, selects the curve and calls Go last;
 * BaseTween then calls UpdateProgress each frame with the curve value. As a node's tween is
 * reused, a new Begin replaces the running one of the same kind, and the old finish callback is
 * dropped without being called.
 */
#include "tween/Tweens.h"

#include "engine/HostError.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

using engine::Node;
using engine::Quaternion;
using engine::Vector3;

namespace {

template <class T>
T* Find(Node* go, const char* kind) {
    // Unlike GetOrAdd in BaseTween, a null node throws here, with the kind's name in the message.
    if (!go) throw engine::HostError(std::string(kind) + ".Begin needs a node");
    if (auto* t = go->GetComponent<T>()) return t;
    return go->AddComponent<T>();
}

} // namespace

// ---- TweenAlpha -------------------------------------------------------------------------------

TweenAlpha* TweenAlpha::Begin(Node* go, float toA, float time) {
    // The start is a fixed 1, not the group's present alpha. To fade in from 0, use an overload
    // that takes fromA.
    return Begin(go, 1.f, toA, time, TweenTypeName(TweenType::Line), TweenLoopType::Once, nullptr);
}
TweenAlpha* TweenAlpha::Begin(Node* go, float toA, float time, TweenCallbackDelegate finishCallBack) {
    return Begin(go, 1.f, toA, time, TweenTypeName(TweenType::Line), TweenLoopType::Once, std::move(finishCallBack));
}
TweenAlpha* TweenAlpha::Begin(Node* go, float fromA, float toA, float time, TweenType type) {
    return Begin(go, fromA, toA, time, TweenTypeName(type), TweenLoopType::Once, nullptr);
}
TweenAlpha* TweenAlpha::Begin(Node* go, float fromA, float toA, float time, TweenType type,
                              TweenCallbackDelegate finishCallBack) {
    return Begin(go, fromA, toA, time, TweenTypeName(type), TweenLoopType::Once, std::move(finishCallBack));
}
TweenAlpha* TweenAlpha::Begin(Node* go, float fromA, float toA, float time, const std::string& type,
                              TweenLoopType loopType, TweenCallbackDelegate finishCallBack) {
    auto* t = Find<TweenAlpha>(go, "TweenAlpha");
    t->Do(fromA, toA, time, type, loopType, std::move(finishCallBack));
    return t;
}

void TweenAlpha::Do(float fromA, float toA, float time, const std::string& type, TweenLoopType loopType,
                    TweenCallbackDelegate finishCallBack) {
    // UpdateProgress works from this difference and the start value, so both must be set together.
    _moffset = toA - fromA;
    FromAlphaValue = fromA;
    ToAlphaValue = toA;
    TweenTime = time;
    mLoopType = loopType;
    // Assigned even when empty, so a callback left by an earlier run or a Stop cannot fire for
    // this one.
    FinishCallBack = std::move(finishCallBack);
    InitTweenType(type);
    auto* group = node()->GetComponent<engine::ui::CanvasGroup>();
    // The alpha is applied through a CanvasGroup, so a node without one gets it here, after making
    // sure it has a rect transform.
    if (!group) {
        engine::ui::EnsureRectTransform(node());
        group = node()->AddComponent<engine::ui::CanvasGroup>();
    }
    // Kept as a Ref that is checked at each use: if the group goes away during the tween, the
    // updates do nothing.
    _mWidght = engine::Ref<engine::ui::CanvasGroup>(group);
    // Shows the start value at once instead of waiting for the first frame update.
    group->SetAlpha(fromA);
    Go();
}

void TweenAlpha::UpdateProgress(float p) {
    // From 1 to 0 the offset is -1, so p = 0.25 gives 0.75.
    if (auto* group = _mWidght.get()) group->SetAlpha(_moffset * p + FromAlphaValue);
}

// ---- TweenFloat -------------------------------------------------------------------------------

TweenFloat* TweenFloat::Begin(Node* go, float from, float to, float time, SetFloatCallBackDelegate updateFloatCallBack,
                              TweenCallbackDelegate finishCallBack) {
    // The short form is a straight line played once.
    return Begin(go, from, to, time, TweenTypeName(TweenType::Line), TweenLoopType::Once,
                 std::move(updateFloatCallBack), std::move(finishCallBack));
}
TweenFloat* TweenFloat::Begin(Node* go, float from, float to, float time, const std::string& type,
                              TweenLoopType loopType, SetFloatCallBackDelegate updateFloatCallBack,
                              TweenCallbackDelegate finishCallBack) {
    auto* t = Find<TweenFloat>(go, "TweenFloat");
    t->Do(from, to, time, type, loopType, std::move(updateFloatCallBack), std::move(finishCallBack));
    return t;
}

void TweenFloat::Do(float from, float to, float time, const std::string& type, TweenLoopType loopType,
                    SetFloatCallBackDelegate updateFloatCallBack, TweenCallbackDelegate finishCallBack) {
    FromFloat = from;
    ToFloat = to;
    // Holds the signed distance, so counting down needs no special case.
    FloatDis = to - from;
    TweenTime = time;
    mLoopType = loopType;
    // The number reaches the outside only through this callback; nothing is called with the start
    // value until the first frame update.
    UpdateFloatCallBack = std::move(updateFloatCallBack);
    FinishCallBack = std::move(finishCallBack);
    InitTweenType(type);
    Go();
}

void TweenFloat::UpdateProgress(float p) {
    // From 10 to 20, p = 0.5 reports 15. An overshooting curve can report values outside the
    // range.
    if (UpdateFloatCallBack) UpdateFloatCallBack(FromFloat + FloatDis * p);
}

// ---- TweenPosition ----------------------------------------------------------------------------

TweenPosition* TweenPosition::Begin(Node* go, Vector3 to, float time) {
    // Checked here because the node's transform is read for the next call's arguments, before Find
    // could test the node.
    if (!go) throw engine::HostError("TweenPosition.Begin needs a node");
    // This form eases in, while the one below with a finish callback runs in a straight line.
    // Adding a callback to a call therefore also changes its motion.
    return Begin(go, go->transform().localPosition(), to, time, TweenTypeName(TweenType::EasyIn), TweenLoopType::Once,
                 nullptr, true);
}
TweenPosition* TweenPosition::Begin(Node* go, Vector3 to, float time, TweenCallbackDelegate finishCallBack) {
    if (!go) throw engine::HostError("TweenPosition.Begin needs a node");
    return Begin(go, go->transform().localPosition(), to, time, TweenTypeName(TweenType::Line), TweenLoopType::Once,
                 std::move(finishCallBack), true);
}
TweenPosition* TweenPosition::Begin(Node* go, Vector3 to, float time, TweenCallbackDelegate finishCallBack,
                                    bool isLocalPos) {
    if (!go) throw engine::HostError("TweenPosition.Begin needs a node");
    // With the space flag but no curve name, the easing is EasyInOut.
    return Begin(go, go->transform().position(), to, time, TweenTypeName(TweenType::EasyInOut), TweenLoopType::Once,
                 std::move(finishCallBack), isLocalPos);
}
TweenPosition* TweenPosition::Begin(Node* go, Vector3 to, float time, const std::string& type,
                                    TweenCallbackDelegate finishCallBack, bool isLocalPos) {
    if (!go) throw engine::HostError("TweenPosition.Begin needs a node");
    return Begin(go, go->transform().position(), to, time, type, TweenLoopType::Once, std::move(finishCallBack),
                 isLocalPos);
}
TweenPosition* TweenPosition::Begin(Node* go, Vector3 from, Vector3 to, float time, TweenType type) {
    // An explicit start without a space flag is taken as a local position.
    return Begin(go, from, to, time, TweenTypeName(type), TweenLoopType::Once, nullptr, true);
}
TweenPosition* TweenPosition::Begin(Node* go, Vector3 from, Vector3 to, float time, const std::string& type,
                                    TweenLoopType loopType, TweenCallbackDelegate finishCallBack, bool isLocalPos) {
    auto* t = Find<TweenPosition>(go, "TweenPosition");
    t->Do(from, to, time, type, loopType, std::move(finishCallBack), isLocalPos);
    return t;
}

void TweenPosition::Do(Vector3 from, Vector3 to, float time, const std::string& type, TweenLoopType loopType,
                       TweenCallbackDelegate finishCallBack, bool isLocalPos) {
    isLocal = isLocalPos;
    FromPosition = from;
    ToPosition = to;
    // Fixed for the whole run, so a target that moves later is not followed.
    Dir = to - from;
    TweenTime = time;
    mLoopType = loopType;
    FinishCallBack = std::move(finishCallBack);
    InitTweenType(type);
    mTran = engine::Ref<engine::Transform>(&transform());
    // The node is not placed at the start position here; it gets there with the first frame
    // update.
    Go();
}

void TweenPosition::UpdateProgress(float p) {
    engine::Transform* tran = mTran.get();
    if (!tran) tran = &transform();  // the node's transform was replaced (a rect transform)
    // p may leave 0..1. From x = 0 to x = 10, a curve value of 1.2 puts the node at 12, which is
    // how back easings pass the target.
    Vector3 pos = FromPosition + Dir * p;
    if (isLocal) tran->SetLocalPosition(pos);
    else tran->SetPosition(pos);
}

// ---- TweenRotation ----------------------------------------------------------------------------

TweenRotation* TweenRotation::Begin(Node* go, Vector3 to, float time) {
    if (!go) throw engine::HostError("TweenRotation.Begin needs a node");
    // Start and target are both local Euler angles, matching the local rotation written in
    // UpdateProgress.
    return Begin(go, go->transform().localEulerAngles(), to, time, TweenTypeName(TweenType::Line),
                 TweenLoopType::Once, nullptr);
}
TweenRotation* TweenRotation::Begin(Node* go, Vector3 to, float time, TweenCallbackDelegate finishCallBack) {
    if (!go) throw engine::HostError("TweenRotation.Begin needs a node");
    return Begin(go, go->transform().localEulerAngles(), to, time, TweenTypeName(TweenType::Line),
                 TweenLoopType::Once, std::move(finishCallBack));
}
TweenRotation* TweenRotation::Begin(Node* go, Vector3 to, float time, const std::string& type,
                                    TweenCallbackDelegate finishCallBack) {
    if (!go) throw engine::HostError("TweenRotation.Begin needs a node");
    // The type here is the short easing name, such as "OutBack"; InitTweenType adds the prefix.
    return Begin(go, go->transform().localEulerAngles(), to, time, type, TweenLoopType::Once,
                 std::move(finishCallBack));
}
TweenRotation* TweenRotation::Begin(Node* go, Vector3 from, Vector3 to, float time, TweenType type) {
    return Begin(go, from, to, time, TweenTypeName(type), TweenLoopType::Once, nullptr);
}
TweenRotation* TweenRotation::Begin(Node* go, Vector3 from, Vector3 to, float time, const std::string& type,
                                    TweenLoopType loopType, TweenCallbackDelegate finishCallBack) {
    auto* t = Find<TweenRotation>(go, "TweenRotation");
    t->Do(from, to, time, type, loopType, std::move(finishCallBack));
    return t;
}

void TweenRotation::Do(Vector3 from, Vector3 to, float time, const std::string& type, TweenLoopType loopType,
                       TweenCallbackDelegate finishCallBack) {
    // Angles become orientations before the tween starts, and angles a full turn apart describe
    // the same orientation. The tween therefore blends between two orientations and does not count
    // turns.
    FromRotator = Quaternion::Euler(from);
    ToRotator = Quaternion::Euler(to);
    TweenTime = time;
    mLoopType = loopType;
    FinishCallBack = std::move(finishCallBack);
    InitTweenType(type);
    mTran = engine::Ref<engine::Transform>(&transform());
    Go();
}

void TweenRotation::UpdateProgress(float p) {
    engine::Transform* tran = mTran.get();
    // Falls back to the node's present transform when the stored one is gone, as TweenPosition
    // does.
    if (!tran) tran = &transform();
    tran->SetLocalRotation(Quaternion::Slerp(FromRotator, ToRotator, p));
}

// ---- TweenScale -------------------------------------------------------------------------------

TweenScale* TweenScale::Begin(Node* go, Vector3 to, float time) {
    if (!go) throw engine::HostError("TweenScale.Begin needs a node");
    // Starts from the node's present scale, so calling it in the middle of a scale tween carries
    // on from the size shown.
    return Begin(go, go->transform().localScale(), to, time, TweenTypeName(TweenType::Line), TweenLoopType::Once,
                 nullptr);
}
TweenScale* TweenScale::Begin(Node* go, Vector3 from, Vector3 to, float time, TweenType type) {
    return Begin(go, from, to, time, TweenTypeName(type), TweenLoopType::Once, nullptr);
}
TweenScale* TweenScale::Begin(Node* go, Vector3 from, Vector3 to, float time, const std::string& type,
                              TweenLoopType loopType, TweenCallbackDelegate finishCallBack) {
    auto* t = Find<TweenScale>(go, "TweenScale");
    t->Do(from, to, time, type, loopType, std::move(finishCallBack));
    return t;
}

void TweenScale::Do(Vector3 from, Vector3 to, float time, const std::string& type, TweenLoopType loopType,
                    TweenCallbackDelegate finishCallBack) {
    FromScale = from;
    ToScale = to;
    TweenTime = time;
    mLoopType = loopType;
    FinishCallBack = std::move(finishCallBack);
    InitTweenType(type);
    mTran = engine::Ref<engine::Transform>(&transform());
    // The start scale is applied at once, so a node growing from 0 is not seen at full size first.
    // Position and rotation tweens leave this to the first frame update.
    mTran.get()->SetLocalScale(from);
    Go();
}

void TweenScale::UpdateProgress(float p) {
    engine::Transform* tran = mTran.get();
    if (!tran) tran = &transform();
    // The difference is taken anew each time instead of being stored. From 1 to 2 with ScaleBack,
    // the scale peaks at 2.2, dips to 1.95 and settles at 2.
    tran->SetLocalScale(FromScale + (ToScale - FromScale) * p);
}
