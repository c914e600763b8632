// Script-visible names of the tween folder. See docs/lua-api.md.
#include "tween/LuaExports.h"

#include <optional>
#include <string>

#include "engine/Node.h"
#include "luabind/Luabind.h"
#include "tween/CharaterTweenMove.h"
#include "tween/Tweens.h"

using engine::Node;
using engine::Vector3;
using luabind::Select;

namespace {

using Finish = TweenCallbackDelegate;
using OptFinish = std::optional<TweenCallbackDelegate>;

// Turns an omitted callback into an empty one. BaseTween tests the callback before calling it, so
// an empty one simply means that nothing is called at the end.
Finish Or(OptFinish f) { return f ? std::move(*f) : Finish(); }

} // namespace

// Binds the enums first, then BaseTween, then the kinds that name it as their base. Keep that
// order when adding a kind. Repeated "Begin" entries under one type are separate C++ overloads;
// Select picks each by its full signature, because the bare name of an overloaded function is
// ambiguous.
void RegisterTweenLua(luabind::State& lua) {
    // Scripts can choose an easing by these values or, in the overloads that take a string, by
    // curve name. TweenTypeName maps each value to the same text as listed here, so both ways lead
    // to the same curve.
    lua.Enum<TweenType>("TweenType", {{"Line", TweenType::Line},
                                      {"EasyIn", TweenType::EasyIn},
                                      {"EasyOut", TweenType::EasyOut},
                                      {"EasyInOut", TweenType::EasyInOut},
                                      {"OutBack", TweenType::OutBack},
                                      {"ScaleBack", TweenType::ScaleBack}});
    // Once is the only one of these that ends by itself and calls the finish callback; the other
    // two run until stopped.
    lua.Enum<TweenLoopType>("TweenLoopType",
                            {{"Once", TweenLoopType::Once}, {"Loop", TweenLoopType::Loop}, {"PingPong", TweenLoopType::PingPong}});

    // IsPlaying takes the node, not the tween, so a script need not know which kind is on it.
    lua.Bind<BaseTween>("BaseTween").Base<engine::Component>().Static<&BaseTween::IsPlaying>("IsPlaying");

    // The two shortest forms take only the target alpha and start from 1. Stop is bound in its
    // static form, which takes a node, so scripts can stop a tween without holding it. For a new
    // range on an existing tween use Do, which recomputes the difference the frame update works
    // with; setting ToAlphaValue alone does not.
    lua.Bind<TweenAlpha>("TweenAlpha")
        .Base<BaseTween>()
        .Static<Select<TweenAlpha*(Node*, float, float)>(&TweenAlpha::Begin)>("Begin")
        .Static<Select<TweenAlpha*(Node*, float, float, Finish)>(&TweenAlpha::Begin)>("Begin")
        .Static<Select<TweenAlpha*(Node*, float, float, float, TweenType)>(&TweenAlpha::Begin)>("Begin")
        .Static<Select<TweenAlpha*(Node*, float, float, float, TweenType, Finish)>(&TweenAlpha::Begin)>("Begin")
        .Static<Select<TweenAlpha*(Node*, float, float, float, const std::string&, TweenLoopType, Finish)>(
            &TweenAlpha::Begin)>("Begin")
        .Static<Select<void(Node*)>(&TweenAlpha::Stop)>("Stop")
        .Method<&TweenAlpha::Do>("Do")
        .Property<&TweenAlpha::FromAlphaValue>("FromAlphaValue")
        .Property<&TweenAlpha::ToAlphaValue>("ToAlphaValue");

    // The lambda lets scripts leave out the finish callback in the six-argument form. The longer
    // form takes the curve name and loop type ahead of the two callbacks, so the update callback's
    // position differs between them.
    lua.Bind<TweenFloat>("TweenFloat")
        .Base<BaseTween>()
        .Static<[](Node* go, float from, float to, float time, TweenFloat::SetFloatCallBackDelegate update,
                   OptFinish finish) { return TweenFloat::Begin(go, from, to, time, std::move(update), Or(std::move(finish))); }>(
            "Begin")
        .Static<Select<TweenFloat*(Node*, float, float, float, const std::string&, TweenLoopType,
                                   TweenFloat::SetFloatCallBackDelegate, Finish)>(&TweenFloat::Begin)>("Begin")
        .Static<Select<void(Node*)>(&TweenFloat::Stop)>("Stop")
        .Method<&TweenFloat::Do>("Do")
        .Property<&TweenFloat::FromFloat>("FromFloat")
        .Property<&TweenFloat::ToFloat>("ToFloat");

    // The forms without a start read it from the node at the moment of the call. Those with a
    // start take it as given, and only the longest also chooses the loop type.
    lua.Bind<TweenPosition>("TweenPosition")
        .Base<BaseTween>()
        .Static<Select<TweenPosition*(Node*, Vector3, float)>(&TweenPosition::Begin)>("Begin")
        .Static<Select<TweenPosition*(Node*, Vector3, float, Finish)>(&TweenPosition::Begin)>("Begin")
        .Static<Select<TweenPosition*(Node*, Vector3, float, Finish, bool)>(&TweenPosition::Begin)>("Begin")
        .Static<Select<TweenPosition*(Node*, Vector3, float, const std::string&, Finish, bool)>(&TweenPosition::Begin)>(
            "Begin")
        .Static<Select<TweenPosition*(Node*, Vector3, Vector3, float, TweenType)>(&TweenPosition::Begin)>("Begin")
        .Static<[](Node* go, Vector3 from, Vector3 to, float time, const std::string& type, TweenLoopType loop,
                   Finish finish, std::optional<bool> isLocalPos) {
            // Leaving out the last argument means local space, as in the forms that have no such
            // argument.
            return TweenPosition::Begin(go, from, to, time, type, loop, std::move(finish), isLocalPos.value_or(true));
        }>("Begin")
        .Static<Select<void(Node*)>(&TweenPosition::Stop)>("Stop")
        .Method<[](TweenPosition& t, Vector3 from, Vector3 to, float time, const std::string& type, TweenLoopType loop,
                   Finish finish, std::optional<bool> isLocalPos) {
            // The same default as in Begin, so a script can restart a tween it holds with the same
            // arguments minus the node.
            t.Do(from, to, time, type, loop, std::move(finish), isLocalPos.value_or(true));
        }>("Do")
        .Property<&TweenPosition::FromPosition>("FromPosition")
        .Property<&TweenPosition::ToPosition>("ToPosition");

    // Begin and Do take Euler angles, while the two properties hold the quaternions made from
    // them. A script must not write angles back into FromRotator or ToRotator.
    lua.Bind<TweenRotation>("TweenRotation")
        .Base<BaseTween>()
        .Static<Select<TweenRotation*(Node*, Vector3, float)>(&TweenRotation::Begin)>("Begin")
        .Static<Select<TweenRotation*(Node*, Vector3, float, Finish)>(&TweenRotation::Begin)>("Begin")
        .Static<Select<TweenRotation*(Node*, Vector3, float, const std::string&, Finish)>(&TweenRotation::Begin)>("Begin")
        .Static<Select<TweenRotation*(Node*, Vector3, Vector3, float, TweenType)>(&TweenRotation::Begin)>("Begin")
        .Static<Select<TweenRotation*(Node*, Vector3, Vector3, float, const std::string&, TweenLoopType, Finish)>(
            &TweenRotation::Begin)>("Begin")
        .Static<Select<void(Node*)>(&TweenRotation::Stop)>("Stop")
        .Method<&TweenRotation::Do>("Do")
        .Property<&TweenRotation::FromRotator>("FromRotator")
        .Property<&TweenRotation::ToRotator>("ToRotator");

    // Both properties are read again on every frame update, so a change to either shows in a
    // running tween.
    lua.Bind<TweenScale>("TweenScale")
        .Base<BaseTween>()
        .Static<Select<TweenScale*(Node*, Vector3, float)>(&TweenScale::Begin)>("Begin")
        .Static<Select<TweenScale*(Node*, Vector3, Vector3, float, TweenType)>(&TweenScale::Begin)>("Begin")
        .Static<[](Node* go, Vector3 from, Vector3 to, float time, const std::string& type,
                   std::optional<TweenLoopType> loop, OptFinish finish) {
            // Both trailing arguments may be left out, which gives a single run without a
            // callback.
            return TweenScale::Begin(go, from, to, time, type, loop.value_or(TweenLoopType::Once), Or(std::move(finish)));
        }>("Begin")
        .Static<Select<void(Node*)>(&TweenScale::Stop)>("Stop")
        .Method<&TweenScale::Do>("Do")
        .Property<&TweenScale::FromScale>("FromScale")
        .Property<&TweenScale::ToScale>("ToScale");

    // The speed and the step count are read-only because BeginMove works them out together:
    // changing one without the other would miss the target. Call BeginMove again to change a move.
    lua.Bind<CharaterTweenMove>("CharaterTweenMove")
        .Base<engine::Component>()
        .Static<&CharaterTweenMove::Begin>("Begin")
        .Method<&CharaterTweenMove::BeginMove>("BeginMove")
        .ReadOnly<&CharaterTweenMove::FrameMoveSpeed>("FrameMoveSpeed")
        .ReadOnly<&CharaterTweenMove::FrameNum>("FrameNum");

    // Setting this from a script only stores the factor; the node's scale is written in Awake.
    lua.Bind<TransScale>("TransScale").Base<engine::Component>().Property<&TransScale::scaleNum>("scaleNum");
}
