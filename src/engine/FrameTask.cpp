/*
 * Holds the parts of frame tasks that need the Runtime or Component: clocks, stopping, error
 * logging and awaiting a nested task. TaskState owns the coroutine, and handles share that state.
 */
#include "engine/FrameTask.h"

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace engine {

int CurrentFrameForTasks() { return Runtime::Get().time.frameCount; }
double GameTimeForTasks() { return Runtime::Get().time.time; }
double RealTimeForTasks() { return Runtime::Get().time.realtimeSinceStartup; }

bool TaskHandle::IsDone() const { return !state_ || state_->done; }

void TaskHandle::Stop() {
    if (!state_ || state_->done) return;
    // A coroutine cannot be destroyed while it is executing, so a running task is only marked.
    state_->stopRequested = true;
    if (!state_->running) {
        if (state_->handle) state_->handle.destroy();
        state_->handle = {};
        state_->done = true;
    }
}

TaskState::~TaskState() {
    if (handle) handle.destroy();
}

void FrameTask::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Exception(std::string("frame task: ") + e.what());
    } catch (...) {
        Log::Exception("frame task: unknown error");
    }
}

FrameTask::promise_type::SubTaskAwaiter FrameTask::promise_type::await_transform(FrameTask&& sub) {
    Component* owner = state ? state->owner.get() : nullptr;
    // With no owner the awaiter holds an empty handle, which reads as done, so the awaiting task
    // continues at once.
    if (!owner) return SubTaskAwaiter{};
    return SubTaskAwaiter{owner->StartTask(std::move(sub))};
}

} // namespace engine
