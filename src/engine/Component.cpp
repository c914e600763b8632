/*
 * Moves a component through its life steps and starts, stops and delays the frame tasks it owns.
 * Two flags guard the steps: awoken_ is never reset here, so Awake runs once, while live_ makes
 * OnEnable and OnDisable alternate. Tasks are handed to the Runtime, and Invoke is built on
 * StartTask.
 */
#include "engine/Component.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const { return node_->transform(); }

void Component::RunAwake() {
    if (awoken_) return;
    // Set before the call, so neither a nested call nor a throwing Awake makes it run twice.
    awoken_ = true;
    try {
        Awake();
    } catch (const std::exception& e) {
        Log::Exception(std::string(TypeName()) + ".Awake: " + e.what());
    }
}

void Component::RunEnable() {
    if (live_) return;
    live_ = true;
    // Registered before OnEnable, so a disable from inside OnEnable finds the component live and
    // undoes it properly.
    Runtime::Get().RegisterLive(this);
    try {
        OnEnable();
    } catch (const std::exception& e) {
        Log::Exception(std::string(TypeName()) + ".OnEnable: " + e.what());
    }
}

void Component::RunDisable() {
    if (!live_) return;
    live_ = false;
    Runtime::Get().UnregisterLive(this);
    try {
        OnDisable();
    } catch (const std::exception& e) {
        Log::Exception(std::string(TypeName()) + ".OnDisable: " + e.what());
    }
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // The new flag is kept even when the steps are skipped here, as on an inactive node.
    if (!node_ || !node_->activeInHierarchy() || IsDestroyed() || this == &node_->transform()) return;
    if (enabled && !pendingDestroy_) {
        RunAwake();
        RunEnable();
    } else if (!enabled) {
        RunDisable();
    }
}

TaskHandle Component::StartTask(FrameTask task) {
    // The coroutine now belongs to this function: it must be destroyed or given to a TaskState.
    auto h = task.Release();
    if (!h) return {};
    if (!node_ || !node_->activeInHierarchy() || IsDestroyed()) {
        Log::Error(std::string("a frame task cannot start on inactive ") + TypeName() +
                   (node_ ? " of node " + node_->GetName() : std::string()));
        h.destroy();
        return {};
    }
    auto state = std::make_shared<TaskState>();
    state->handle = h;
    state->owner = Ref<Component>(this);
    // Awaiters write their wait through this raw pointer, so it must be set before the first
    // resume.
    h.promise().state = state.get();
    Runtime::Get().AddTask(state);
    Runtime::Get().ResumeTask(*state);
    return TaskHandle(state);
}

void Component::StopTask(const TaskHandle& task) {
    if (task.State() && task.State()->owner.Address() == this) const_cast<TaskHandle&>(task).Stop();
}

void Component::StopAllTasks() {
    Runtime::Get().StopTasksOf(this);
    invokes_.clear();
}

namespace {
FrameTask InvokeAfter(std::function<void()> fn, float seconds) {
    co_await WaitSeconds{seconds};
    fn();
}
} // namespace

void Component::Invoke(std::function<void()> fn, float seconds) {
    // Finished handles are dropped here so that repeated calls don't grow the list.
    std::erase_if(invokes_, [](const TaskHandle& t) { return t.IsDone(); });
    auto h = StartTask(InvokeAfter(std::move(fn), seconds));
    if (!h.IsDone()) invokes_.push_back(std::move(h));
}

void Component::CancelInvokes() {
    for (auto& t : invokes_) t.Stop();
    invokes_.clear();
}

} // namespace engine
