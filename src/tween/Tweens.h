/*
 * Animates one value of a node, such as its alpha, position or scale, from a start to an end over
 * a given time. A caller goes through a static Begin, which ends in Do with the full set of
 * settings, and progress then reaches the kind through its UpdateProgress override. That override
 * gets only a progress number, so both ends and the target must already sit in the component's
 * fields. A second Begin of one kind on the same node reuses that kind's component, while
 * different kinds can sit on one node side by side.
 */
#pragma once
// The five tween kinds. Each kind's static Begin overloads find the kind's component on the node
// (adding one) and call its Do with every value; "now" means the node's value at the call.
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "tween/BaseTween.h"

namespace engine::ui {
class CanvasGroup;
}

// The alpha of the node's canvas group (one alpha for the node and its UI descendants).
class TweenAlpha : public BaseTween {
public:
    const char* TypeName() const override { return "TweenAlpha"; }
    float FromAlphaValue = 0;
    float ToAlphaValue = 0;
    // The group whose alpha is driven. A Ref gives null from get() once its object is destroyed,
    // so test it before use.
    engine::Ref<engine::ui::CanvasGroup> _mWidght;
    float _moffset = 0;

    // The number of arguments picks the overload. With three, as in Begin(go, 0.5f, 2), the alpha
    // goes from now to 0.5 over a time of 2; with five, as in Begin(go, 0, 1, 2, type), the first
    // number is the start.
    static TweenAlpha* Begin(engine::Node* go, float toA, float time);
    static TweenAlpha* Begin(engine::Node* go, float toA, float time, TweenCallbackDelegate finishCallBack);
    static TweenAlpha* Begin(engine::Node* go, float fromA, float toA, float time, TweenType type);
    static TweenAlpha* Begin(engine::Node* go, float fromA, float toA, float time, TweenType type,
                             TweenCallbackDelegate finishCallBack);
    static TweenAlpha* Begin(engine::Node* go, float fromA, float toA, float time, const std::string& type,
                             TweenLoopType loopType, TweenCallbackDelegate finishCallBack);
    // This static Stop hides the Stop overloads of the base class, which is why the
    // using-declaration follows; without it a call to one of those on a TweenAlpha would not be
    // found.
    static void Stop(engine::Node* go) { StopTween<TweenAlpha>(go); }
    using BaseTween::Stop;

    // Sets the group's alpha to `fromA` at once.
    void Do(float fromA, float toA, float time, const std::string& type, TweenLoopType loopType,
            TweenCallbackDelegate finishCallBack);

protected:
    void UpdateProgress(float p) override;
};

// A number handed to a callback every frame.
class TweenFloat : public BaseTween {
public:
    using SetFloatCallBackDelegate = engine::Delegate<void(float)>;
    const char* TypeName() const override { return "TweenFloat"; }
    float FromFloat = 0;
    float ToFloat = 0;
    SetFloatCallBackDelegate UpdateFloatCallBack;
    float FloatDis = 0;

    // Leaving out the last argument means no call at the end. Unlike in the other kinds, no
    // overload starts from now, as a plain number has no current value on the node to read.
    static TweenFloat* Begin(engine::Node* go, float from, float to, float time,
                             SetFloatCallBackDelegate updateFloatCallBack, TweenCallbackDelegate finishCallBack = nullptr);
    static TweenFloat* Begin(engine::Node* go, float from, float to, float time, const std::string& type,
                             TweenLoopType loopType, SetFloatCallBackDelegate updateFloatCallBack,
                             TweenCallbackDelegate finishCallBack);
    static void Stop(engine::Node* go) { StopTween<TweenFloat>(go); }
    using BaseTween::Stop;

    void Do(float from, float to, float time, const std::string& type, TweenLoopType loopType,
            SetFloatCallBackDelegate updateFloatCallBack, TweenCallbackDelegate finishCallBack);

protected:
    void UpdateProgress(float p) override;
};

// The node's position, local or world; it moves from the first frame on.
class TweenPosition : public BaseTween {
public:
    const char* TypeName() const override { return "TweenPosition"; }
    engine::Vector3 FromPosition{};
    engine::Vector3 ToPosition{};
    engine::Ref<engine::Transform> mTran;
    engine::Vector3 Dir{};
    bool isLocal = true;

    static TweenPosition* Begin(engine::Node* go, engine::Vector3 to, float time);
    static TweenPosition* Begin(engine::Node* go, engine::Vector3 to, float time, TweenCallbackDelegate finishCallBack);
    // These two start from the world position, whichever space they move in.
    static TweenPosition* Begin(engine::Node* go, engine::Vector3 to, float time, TweenCallbackDelegate finishCallBack,
                                bool isLocalPos);
    static TweenPosition* Begin(engine::Node* go, engine::Vector3 to, float time, const std::string& type,
                                TweenCallbackDelegate finishCallBack, bool isLocalPos);
    // Five arguments also fit the overload that ends in isLocalPos; the third argument tells them
    // apart, a time there and a Vector3 here.
    static TweenPosition* Begin(engine::Node* go, engine::Vector3 from, engine::Vector3 to, float time, TweenType type);
    static TweenPosition* Begin(engine::Node* go, engine::Vector3 from, engine::Vector3 to, float time,
                                const std::string& type, TweenLoopType loopType, TweenCallbackDelegate finishCallBack,
                                bool isLocalPos = true);
    static void Stop(engine::Node* go) { StopTween<TweenPosition>(go); }
    using BaseTween::Stop;

    void Do(engine::Vector3 from, engine::Vector3 to, float time, const std::string& type, TweenLoopType loopType,
            TweenCallbackDelegate finishCallBack, bool isLocalPos = true);

protected:
    void UpdateProgress(float p) override;
};

// The node's local rotation, by spherical interpolation; it turns from the first frame on.
// Angles are Euler angles in degrees.
class TweenRotation : public BaseTween {
public:
    const char* TypeName() const override { return "TweenRotation"; }
    // Both ends are kept as quaternions, which hold an orientation and no count of whole turns: 0
    // and 360 degrees about one axis are the same orientation, so a full spin cannot be asked for
    // with one pair of ends.
    engine::Quaternion FromRotator{};
    engine::Quaternion ToRotator{};
    engine::Ref<engine::Transform> mTran;

    // `to` is the orientation to reach, not an amount to turn by: from 30 degrees about an axis, a
    // `to` of 90 about that axis turns the node by 60.
    static TweenRotation* Begin(engine::Node* go, engine::Vector3 to, float time);
    static TweenRotation* Begin(engine::Node* go, engine::Vector3 to, float time, TweenCallbackDelegate finishCallBack);
    static TweenRotation* Begin(engine::Node* go, engine::Vector3 to, float time, const std::string& type,
                                TweenCallbackDelegate finishCallBack);
    static TweenRotation* Begin(engine::Node* go, engine::Vector3 from, engine::Vector3 to, float time, TweenType type);
    static TweenRotation* Begin(engine::Node* go, engine::Vector3 from, engine::Vector3 to, float time,
                                const std::string& type, TweenLoopType loopType, TweenCallbackDelegate finishCallBack);
    static void Stop(engine::Node* go) { StopTween<TweenRotation>(go); }
    using BaseTween::Stop;

    void Do(engine::Vector3 from, engine::Vector3 to, float time, const std::string& type, TweenLoopType loopType,
            TweenCallbackDelegate finishCallBack);

protected:
    void UpdateProgress(float p) override;
};

// The node's local scale; it jumps to the start value at once.
class TweenScale : public BaseTween {
public:
    const char* TypeName() const override { return "TweenScale"; }
    engine::Vector3 FromScale{};
    engine::Vector3 ToScale{};
    engine::Ref<engine::Transform> mTran;

    // The start is the scale at the call, so the jump to the start value changes nothing here; in
    // the overloads with `from`, the node can change size before the first update.
    static TweenScale* Begin(engine::Node* go, engine::Vector3 to, float time);
    static TweenScale* Begin(engine::Node* go, engine::Vector3 from, engine::Vector3 to, float time, TweenType type);
    // With five arguments the last one picks the overload: a TweenType takes the one above, a
    // string this one, which then runs once and has no finish callback.
    static TweenScale* Begin(engine::Node* go, engine::Vector3 from, engine::Vector3 to, float time,
                             const std::string& type, TweenLoopType loopType = TweenLoopType::Once,
                             TweenCallbackDelegate finishCallBack = nullptr);
    static void Stop(engine::Node* go) { StopTween<TweenScale>(go); }
    using BaseTween::Stop;

    void Do(engine::Vector3 from, engine::Vector3 to, float time, const std::string& type, TweenLoopType loopType,
            TweenCallbackDelegate finishCallBack);

protected:
    void UpdateProgress(float p) override;
};
