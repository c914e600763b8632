#pragma once

namespace core {
// Registers the node components of this folder with the engine's component registry, so that
// templates can name them ("Delay", "GamePause", "TimerBehaviour", ...). Idempotent.
void RegisterCoreComponents();
} // namespace core
