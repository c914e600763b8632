/*
 * Ties each component class to the string under which the engine's registry knows it. The strings
 * are separate from the C++ names, so a class can be renamed without touching templates as long as
 * its string stays the same.
 */
#include "core/CoreComponents.h"

#include "core/CoroutinetTool.h"
#include "core/Delay.h"
#include "core/GamePause.h"
#include "core/GameTimer.h"
#include "core/ProcessOnMainThread.h"
#include "core/TimerBehaviour.h"
#include "engine/ComponentRegistry.h"

namespace core {
void RegisterCoreComponents() {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<Delay>("Delay");
    ComponentRegistry::Register<Zentrik::Game::GamePause>("GamePause");
    ComponentRegistry::Register<TimerBehaviour>("TimerBehaviour");
    ComponentRegistry::Register<CoroutinetTool>("CoroutinetTool");
    ComponentRegistry::Register<ProcessOnMainThread>("ProcessOnMainThread");
    ComponentRegistry::Register<GameTimer>("GameTimer");
}
} // namespace core
