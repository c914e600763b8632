#pragma once
#include "engine/Delegate.h"

// The host's general no-argument callback. Equality follows engine::Delegate: the same method
// of the same object, the same free function, or the same script function.
using CompleteDelegate = engine::Delegate<void()>;

namespace Zentrik::Game {
// Called when the app goes to the background or comes back.
using PauseDelegate = engine::Delegate<void()>;
} // namespace Zentrik::Game
