#pragma once
#include <functional>

#include "engine/Object.h"

namespace core {

// Calls `fn` after `seconds` of game time, as long as `target` is not destroyed by then. Unlike a
// frame task on the target's own component, the call still comes while the target's node is
// inactive: it runs on a host node kept across scene changes.
void CallLater(engine::Ref<engine::Object> target, std::function<void()> fn, float seconds);

} // namespace core
