#pragma once
namespace luabind {
class State;
}

// Script-visible names of the tween folder: TweenType, TweenLoopType, BaseTween and its five kinds,
// CharaterTweenMove, TransScale. Needs the engine types bound first.
void RegisterTweenLua(luabind::State& lua);
