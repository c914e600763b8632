#pragma once
#include <functional>

#include "engine/Component.h"
#include "engine/FrameTask.h"

// Calls script functions after a delay. The one tool lives on a node named "CoroutinetTool" that is
// kept across scene changes, so the calls survive scene changes.
class CoroutinetTool : public engine::Component {
public:
    const char* TypeName() const override { return "CoroutinetTool"; }

    // The tool, made on first read.
    static CoroutinetTool* Instance();
    // The tool if it has been made (none before the first read of Instance, or once destroyed).
    static CoroutinetTool* Existing() { return instance.get(); }

    // After `time` seconds of game time (and never before the next frame) runs `call` once, then
    // drops it. Always scheduled on the shared tool, whichever component it is called on; throws
    // HostError when the shared tool does not exist. Earlier calls are not cancelled.
    void LuaStartCoroutine(std::function<void()> call, float time);

protected:
    void OnDestroy() override;

private:
    static engine::FrameTask CallAfter(std::function<void()> call, float time);
    static inline engine::Ref<CoroutinetTool> instance;
};
