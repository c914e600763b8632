/*
 * Runs a function once after a delay, as a frame task on one shared component. Instance makes that
 * component when it is missing; LuaStartCoroutine does not, so Instance has to be read first.
 */
#include "core/CoroutinetTool.h"

#include "engine/HostError.h"
#include "engine/Node.h"

CoroutinetTool* CoroutinetTool::Instance() {
    if (!instance.get()) {
        engine::Node* n = engine::Node::Create("CoroutinetTool");
        n->KeepAcrossScenes();
        instance = engine::Ref<CoroutinetTool>(n->AddComponent<CoroutinetTool>());
    }
    return instance.get();
}

void CoroutinetTool::OnDestroy() {
    if (instance.Address() == this) instance.Reset();
}

engine::FrameTask CoroutinetTool::CallAfter(std::function<void()> call, float time) {
    double until = engine::GameTimeForTasks() + time;
    // The deadline is taken before this wait, so the frame counts towards the delay: with a time
    // of 1.0 and a frame of 0.02 seconds, about 0.98 seconds remain.
    co_await engine::NextFrame{};
    double now = engine::GameTimeForTasks();
    if (now < until) co_await engine::WaitSeconds{float(until - now)};
    auto once = std::move(call);
    // A moved-from std::function may still hold something, so it is emptied explicitly.
    call = nullptr;
    once();
}

void CoroutinetTool::LuaStartCoroutine(std::function<void()> call, float time) {
    CoroutinetTool* tool = instance.get();
    if (!tool) throw engine::HostError("CoroutinetTool.LuaStartCoroutine: the shared tool does not exist (read CoroutinetTool.Instance first)");
    tool->StartTask(CallAfter(std::move(call), time));
}
