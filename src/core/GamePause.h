#pragma once
#include "core/Callbacks.h"
#include "engine/Component.h"

namespace Zentrik::Game {

// Turns the app going to the background and coming back into two callbacks.
class GamePause : public engine::Component {
public:
    const char* TypeName() const override { return "GamePause"; }

    PauseDelegate onPause;
    PauseDelegate onResume;

    // The pause component on the node named "GamePause" (made, and kept across scene changes,
    // when there is none; the component is attached when the node lacks it).
    static GamePause* Get();

    // The platform's notice that the application pauses (true) or resumes (false): every live
    // GamePause component hears it.
    static void ApplicationPaused(bool paused);

protected:
    void OnApplicationPause(bool paused);
};

} // namespace Zentrik::Game
