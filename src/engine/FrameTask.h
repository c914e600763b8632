#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/Object.h"

// Frame tasks: C++20 coroutines that a component runs across frames.
//
//   engine::FrameTask Blink(Image* img) {
//       for (int i = 0; i < 3; ++i) {
//           img->SetEnabled(!img->enabled());
//           co_await engine::WaitSeconds{0.5f};     // game time
//       }
//       co_await engine::NextFrame{};
//       co_await engine::WaitUntil{[&] { return request.IsDone(); }};
//   }
//   component->StartTask(Blink(img));   // the first step runs inside StartTask
//
// Waits: NextFrame, WaitSeconds (game time), WaitRealSeconds, EndOfFrame, WaitUntil(pred),
// a TaskHandle (waits until that task ends), or another FrameTask (started on the same component,
// waited for). A task ends when its body returns, when it is stopped, or when its component's node
// is deactivated or destroyed. An exception escaping a task is logged and ends it.
namespace engine {

class Component;
struct TaskState;

class FrameTask {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    FrameTask() = default;
    explicit FrameTask(Handle h) : handle_(h) {}
    FrameTask(FrameTask&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    FrameTask& operator=(FrameTask&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    FrameTask(const FrameTask&) = delete;
    ~FrameTask() {
        if (handle_) handle_.destroy();
    }
    Handle Release() { return std::exchange(handle_, {}); }
    explicit operator bool() const { return bool(handle_); }

private:
    Handle handle_;
};

// What a suspended task waits for.
struct TaskWait {
    enum class Kind { None, NextFrame, GameSeconds, RealSeconds, EndOfFrame, Until, Task } kind = Kind::None;
    double until = 0;                  // GameSeconds / RealSeconds: resume when the clock reaches it
    int frame = 0;                     // NextFrame: the frame in which the wait began
    std::function<bool()> predicate;   // Until
    std::shared_ptr<TaskState> other;  // Task
};

// A handle on a started task. Empty handles read as done.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<TaskState> s) : state_(std::move(s)) {}
    bool IsDone() const;
    void Stop();
    const std::shared_ptr<TaskState>& State() const { return state_; }
    friend bool operator==(const TaskHandle& a, const TaskHandle& b) { return a.state_ == b.state_; }

private:
    std::shared_ptr<TaskState> state_;
};

struct TaskState {
    FrameTask::Handle handle;
    Ref<Component> owner;
    TaskWait wait;
    bool running = false;
    bool done = false;
    bool stopRequested = false;
    ~TaskState();
};

struct FrameTask::promise_type {
    TaskState* state = nullptr;
    FrameTask get_return_object() { return FrameTask(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    // Awaiting another frame task starts it on the same component and waits for its end.
    struct SubTaskAwaiter {
        TaskHandle sub;
        bool await_ready() const { return sub.IsDone(); }
        void await_suspend(Handle h) {
            h.promise().state->wait = TaskWait{TaskWait::Kind::Task, 0, 0, {}, sub.State()};
        }
        void await_resume() {}
    };
    SubTaskAwaiter await_transform(FrameTask&& sub);
    template <class A>
    A&& await_transform(A&& a) { return std::forward<A>(a); }
};

int CurrentFrameForTasks();
double GameTimeForTasks();
double RealTimeForTasks();

struct NextFrame {
    bool await_ready() const { return false; }
    void await_suspend(FrameTask::Handle h) const {
        h.promise().state->wait = TaskWait{TaskWait::Kind::NextFrame, 0, CurrentFrameForTasks(), {}, {}};
    }
    void await_resume() const {}
};

struct WaitSeconds {
    float seconds;
    bool await_ready() const { return false; }
    void await_suspend(FrameTask::Handle h) const {
        h.promise().state->wait = TaskWait{TaskWait::Kind::GameSeconds, GameTimeForTasks() + seconds, 0, {}, {}};
    }
    void await_resume() const {}
};

struct WaitRealSeconds {
    float seconds;
    bool await_ready() const { return false; }
    void await_suspend(FrameTask::Handle h) const {
        h.promise().state->wait = TaskWait{TaskWait::Kind::RealSeconds, RealTimeForTasks() + seconds, 0, {}, {}};
    }
    void await_resume() const {}
};

struct EndOfFrame {
    bool await_ready() const { return false; }
    void await_suspend(FrameTask::Handle h) const {
        h.promise().state->wait = TaskWait{TaskWait::Kind::EndOfFrame, 0, 0, {}, {}};
    }
    void await_resume() const {}
};

// Resumes in the first frame-task phase in which the predicate holds (checked once per frame).
struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const { return false; }
    void await_suspend(FrameTask::Handle h) {
        h.promise().state->wait = TaskWait{TaskWait::Kind::Until, 0, 0, std::move(predicate), {}};
    }
    void await_resume() const {}
};

struct WaitTask {
    TaskHandle task;
    bool await_ready() const { return task.IsDone(); }
    void await_suspend(FrameTask::Handle h) const {
        h.promise().state->wait = TaskWait{TaskWait::Kind::Task, 0, 0, {}, task.State()};
    }
    void await_resume() const {}
};
inline WaitTask operator co_await(TaskHandle t) { return WaitTask{std::move(t)}; }

} // namespace engine
