/*
 * Drives the engine frame by frame and holds the state the phases share: sampled input, the update
 * list, tasks, hooks, two scenes and the destroy queue. Frame sets the order: clock, fixed steps,
 * input, starts, updates, tasks, pumps, end-of-frame tasks, queued destruction, end hooks and
 * compaction. Code called from a phase may change these lists, so the loops use a copy, a
 * swapped-out batch or a count taken at the start, and a component that leaves the update list has
 * its slot set to null, not erased. Destruction runs the disable steps, then OnDestroy, and marks
 * objects destroyed last.
 */
#include "engine/Runtime.h"

#include <algorithm>
#include <cmath>

#include "engine/Component.h"
#include "engine/FrameTask.h"
#include "engine/Log.h"
#include "engine/Transform.h"

namespace engine {

// ---- Input ---------------------------------------------------------------------------------

void Input::PressKey(KeyCode k) { pendingDown_[Index(k)] = true; }
// Events only set pending flags; Sample turns them into the state of one frame, so a press or
// release shows for a single frame.
void Input::ReleaseKey(KeyCode k) { pendingUp_[Index(k)] = true; }
void Input::SetPointerPosition(Vector2 p) { pendingPointer_ = p; }
void Input::PointerDown(int b) { if (b >= 0 && b < 3) pendingMouseDown_[b] = true; }
void Input::PointerUp(int b) { if (b >= 0 && b < 3) pendingMouseUp_[b] = true; }
void Input::SetTouches(std::vector<Touch> t) { pendingTouches_ = std::move(t); }

bool Input::anyKeyDown() const {
    for (size_t i = 1; i < N; ++i)
        if (down_[i]) return true;
    return mouseDown_[0] || mouseDown_[1] || mouseDown_[2];
}

void Input::Sample() {
    for (size_t i = 0; i < N; ++i) {
        down_[i] = pendingDown_[i];
        up_[i] = pendingUp_[i];
        // Down is applied before up, so a key pressed and released between two samples reports
        // both for this frame and ends up not held.
        if (down_[i]) held_[i] = true;
        if (up_[i]) held_[i] = false;
        pendingDown_[i] = pendingUp_[i] = false;
    }
    for (int b = 0; b < 3; ++b) {
        mouseDown_[b] = pendingMouseDown_[b];
        mouseUp_[b] = pendingMouseUp_[b];
        if (mouseDown_[b]) mouseHeld_[b] = true;
        if (mouseUp_[b]) mouseHeld_[b] = false;
        pendingMouseDown_[b] = pendingMouseUp_[b] = false;
    }
    // Measured from the last sampled position, so several moves between two frames add up to one
    // delta.
    pointerDelta_ = pendingPointer_ - pointer_;
    pointer_ = pendingPointer_;
    // Copied before the phases below are changed, so this frame still sees Began and Ended.
    touches_ = pendingTouches_;
    // Began and Ended phases last one frame; a touch left in place becomes stationary.
    for (auto& t : pendingTouches_) {
        if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved) t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    std::erase_if(pendingTouches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
}

void Input::Clear() { *this = Input{}; }

// ---- Runtime -------------------------------------------------------------------------------

Runtime::Runtime() : active_(std::make_unique<Scene>("Main")), kept_(std::make_unique<Scene>("DontDestroyOnLoad")) {
    kept_->kept_ = true;
}

Runtime& Runtime::Get() {
    static Runtime* rt = new Runtime();  // never destroyed: nodes may outlive static destructors
    return *rt;
}

void Runtime::Reset() {
    Runtime& rt = Get();
    for (Scene* s : {rt.active_.get(), rt.kept_.get()}) {
        // A copy, because DestroyNow removes each root from the scene's own list. The nodes go
        // first, while the tasks and component lists that their destruction steps use are still in
        // place.
        auto roots = s->roots_;
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) rt.DestroyNow(it->get());
    }
    for (auto& t : rt.tasks_) TaskHandle(t).Stop();
    rt.tasks_.clear();
    rt.live_.clear();
    rt.pendingStart_.clear();
    rt.pendingDestroy_.clear();
    rt.pendingDestroyStrong_.clear();
    // Permanent pumps survive a reset; end-of-frame hooks do not.
    std::erase_if(rt.pumps_, [](const Hook& h) { return !h.permanent; });
    rt.endHooks_.clear();
    rt.fixedAccumulator_ = 0;
    rt.time = Time{};
    rt.input.Clear();
    rt.screen = Screen{};
    rt.active_ = std::make_unique<Scene>("Main");
}

Scene& Runtime::ReplaceActiveScene(std::string name) {
    // Only the active scene's nodes are destroyed, at once and not through the queue; kept nodes
    // stay. References to the previous Scene object are invalid after this call.
    auto roots = active_->roots_;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) DestroyNow(it->get());
    active_ = std::make_unique<Scene>(std::move(name));
    return *active_;
}

// The update list holds live components that have had their first-frame step; the others wait
// in pendingStart_ until the next first-frame phase.
void Runtime::RegisterLive(Component* c) {
    if (c->started_) {
        // The stored slot lets UnregisterLive find the component without a search; -1 means it is
        // not in the update list.
        c->updateSlot_ = int(live_.size());
        live_.push_back(c);
    } else {
        c->updateSlot_ = -1;
        pendingStart_.push_back(c);
    }
}

void Runtime::UnregisterLive(Component* c) {
    // The slot must really hold this component before it is cleared. Setting it to null keeps the
    // indexes of a running RunStep valid, and CompactLive closes the gap at the end of the frame.
    if (c->updateSlot_ >= 0 && size_t(c->updateSlot_) < live_.size() && live_[size_t(c->updateSlot_)] == c) {
        live_[size_t(c->updateSlot_)] = nullptr;
        liveDirty_ = true;
    }
    c->updateSlot_ = -1;
    auto it = std::find(pendingStart_.begin(), pendingStart_.end(), c);
    if (it != pendingStart_.end()) *it = nullptr;
}

size_t Runtime::LiveComponentCount() const {
    return size_t(std::count_if(live_.begin(), live_.end(), [](Component* c) { return c != nullptr; })) +
           size_t(std::count_if(pendingStart_.begin(), pendingStart_.end(), [](Component* c) { return c != nullptr; }));
}

void Runtime::CompactLive() {
    if (!liveDirty_) return;
    // Slides the entries down in order and renumbers their slots: A, null, C becomes A in slot 0
    // and C in slot 1.
    size_t w = 0;
    for (size_t r = 0; r < live_.size(); ++r) {
        if (Component* c = live_[r]) {
            c->updateSlot_ = int(w);
            live_[w++] = c;
        }
    }
    live_.resize(w);
    liveDirty_ = false;
}

void Runtime::SafeCall(Component* c, void (Component::*step)(), const char* stepName) {
    try {
        (c->*step)();
    } catch (const std::exception& e) {
        Log::Exception(std::string(c->TypeName()) + "." + stepName + ": " + e.what());
    } catch (...) {
        Log::Exception(std::string(c->TypeName()) + "." + stepName + ": unknown error");
    }
}

void Runtime::Frame(float dt) {
    if (dt < 0) dt = 0;
    time.frameCount++;
    time.unscaledDeltaTime = dt;
    time.realtimeSinceStartup += dt;
    // The cap applies before the scale: a dt of 0.5 with a maximum of 0.1 and a scale of 2 gives
    // 0.2, while the unscaled and real times take the full 0.5.
    time.deltaTime = std::min(dt, time.maximumDeltaTime) * time.timeScale;
    time.time += time.deltaTime;

    RunFixedSteps();
    // Sampled after the fixed steps, so FixedUpdate still sees the input state of the previous
    // frame.
    input.Sample();
    RunStarts();
    RunUpdates();
    RunTasks(false);
    RunHooks(pumps_, "frame pump");
    // A task that began waiting for the end of the frame in the first pass is resumed here, in the
    // same frame.
    RunTasks(true);
    RunDestroys();
    RunHooks(endHooks_, "end of frame");
    CompactLive();
}

// Runs the hooks registered when the phase began; one may add or remove hooks (itself too).
void Runtime::RunHooks(const std::vector<Hook>& hooks, const char* phase) {
    auto snapshot = hooks;
    for (auto& h : snapshot) {
        try {
            h.fn();
        } catch (const std::exception& e) {
            Log::Exception(std::string(phase) + ": " + e.what());
        }
    }
}

void Runtime::RunFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Frame(dt);
}

void Runtime::RunSeconds(float seconds, float dt) {
    double end = time.realtimeSinceStartup + seconds - 1e-9;
    // With a step of zero or less the clock would never reach the end. Whole frames are run, so 1
    // second in steps of 0.3 takes four frames and ends at 1.2.
    if (dt <= 0) return;
    while (time.realtimeSinceStartup < end) Frame(dt);
}

// Calls `Step` on every component of the update list present when the phase began. An error
// ends that component's step only; the loop goes on with the next component. The step is a
// template argument so the call is a plain virtual call.
template <void (Component::*Step)()>
void Runtime::RunStep(const char* stepName) {
    // Fixed at the start, so components added by a step lie beyond n and wait for the next run of
    // a phase.
    size_t n = live_.size();
    size_t i = 0;
    while (i < n) {
        // The try block surrounds the inner loop, so it is entered again only after an error: if
        // index 3 throws, i moves to 4 and the loop goes on from there.
        try {
            for (; i < n; ++i)
                if (Component* c = live_[i]) (c->*Step)();
        } catch (const std::exception& e) {
            // The slot can be null here if the component left the update list before it threw.
            Log::Exception(std::string(live_[i] ? live_[i]->TypeName() : "Component") + "." + stepName + ": " + e.what());
            ++i;
        } catch (...) {
            Log::Exception(std::string("Component.") + stepName + ": unknown error");
            ++i;
        }
    }
}

void Runtime::RunFixedSteps() {
    // A step of zero or less would never use up the accumulator, and the loop below would not end.
    if (time.fixedDeltaTime <= 0) return;
    // The remainder carries over to later frames: 0.05 with a step of 0.02 runs two steps and
    // keeps 0.01.
    fixedAccumulator_ += time.deltaTime;
    // A small tolerance keeps float frame times such as 0.02 from missing a step.
    while (fixedAccumulator_ + 1e-7 >= time.fixedDeltaTime) {
        fixedAccumulator_ -= time.fixedDeltaTime;
        time.fixedTime += time.fixedDeltaTime;
        time.inFixedTimeStep = true;
        RunStep<&Component::FixedUpdate>("FixedUpdate");
        time.inFixedTimeStep = false;
    }
}

void Runtime::RunStarts() {
    if (pendingStart_.empty()) return;
    std::vector<Component*> batch;
    // Components registered during a Start go into the emptied list and wait for the next frame.
    batch.swap(pendingStart_);
    for (Component* c : batch) {
        if (!c || !c->live_ || c->started_) continue;
        // Set before the call, so a Start that throws is not tried again, and a component
        // registered again during its Start goes to the update list.
        c->started_ = true;
        c->updateSlot_ = int(live_.size());
        live_.push_back(c);
        SafeCall(c, &Component::Start, "Start");
    }
}

void Runtime::RunUpdates() {
    // Components that started in this frame's first-frame phase get their first step now.
    RunStep<&Component::Update>("Update");
}

void Runtime::AddTask(std::shared_ptr<TaskState> t) { tasks_.push_back(std::move(t)); }

void Runtime::ResumeTask(TaskState& t) {
    if (t.done || !t.handle || t.running) return;
    // Cleared before resuming, so the wait tested next is the one the coroutine sets during this
    // run.
    t.wait = TaskWait{};
    t.running = true;
    t.handle.resume();
    t.running = false;
    // A coroutine must not be destroyed while it is running, so a stop requested during resume is
    // carried out here, once control is back.
    if (t.handle.done() || t.stopRequested) {
        t.handle.destroy();
        t.handle = {};
        t.done = true;
    }
}

void Runtime::StopTasksOf(const Component* c) {
    for (size_t i = 0; i < tasks_.size(); ++i) {
        auto t = tasks_[i];
        // Address still identifies an owner that is already marked destroyed, for which get would
        // return null.
        if (!t->done && t->owner.Address() == c) TaskHandle(t).Stop();
    }
}

void Runtime::RunTasks(bool endOfFrame) {
    // Tasks added while this pass runs lie beyond n and wait for the next pass.
    size_t n = tasks_.size();
    bool anyDone = false;
    for (size_t i = 0; i < n; ++i) {
        auto t = tasks_[i];
        if (t->done) { anyDone = true; continue; }
        Component* owner = t->owner.get();
        // An owner that is gone or whose node is inactive ends the task for good; turning the node
        // on again does not resume it. The component's own enabled flag is not looked at.
        if (!owner || !owner->node() || !owner->node()->activeInHierarchy()) {
            TaskHandle(t).Stop();
            anyDone = true;
            continue;
        }
        bool ready = false;
        const TaskWait& w = t->wait;
        if (endOfFrame) {
            ready = w.kind == TaskWait::Kind::EndOfFrame;
        } else {
            switch (w.kind) {
            case TaskWait::Kind::None: ready = true; break;
            // A wait made in frame 10 is ready from frame 11 on.
            case TaskWait::Kind::NextFrame: ready = w.frame < time.frameCount; break;
            // The tolerance absorbs rounding in the summed frame times: at 0.999995 a wait until
            // 1.0 is already over.
            case TaskWait::Kind::GameSeconds: ready = time.time + 1e-5 >= w.until; break;
            case TaskWait::Kind::RealSeconds: ready = time.realtimeSinceStartup + 1e-5 >= w.until; break;
            case TaskWait::Kind::EndOfFrame: ready = false; break;
            case TaskWait::Kind::Until:
                try {
                    ready = !w.predicate || w.predicate();
                } catch (const std::exception& e) {
                    Log::Exception(std::string("frame task wait: ") + e.what());
                    // A predicate that throws ends its task; ready stays false, so the task is not
                    // resumed.
                    TaskHandle(t).Stop();
                }
                break;
            case TaskWait::Kind::Task: ready = !w.other || w.other->done; break;
            }
        }
        if (ready && !t->done) ResumeTask(*t);
        if (t->done) anyDone = true;
    }
    if (anyDone) std::erase_if(tasks_, [](const std::shared_ptr<TaskState>& t) { return t->done; });
}

int Runtime::AddFramePump(std::function<void()> fn, bool permanent) {
    // Both hook lists draw from the same counter, so RemoveHook can look in both with one id.
    int id = nextHookId_++;
    pumps_.push_back({id, std::move(fn), permanent});
    return id;
}

int Runtime::AddEndOfFrameHook(std::function<void()> fn) {
    int id = nextHookId_++;
    endHooks_.push_back({id, std::move(fn)});
    return id;
}

void Runtime::RemoveHook(int id) {
    std::erase_if(pumps_, [id](const Hook& h) { return h.id == id; });
    std::erase_if(endHooks_, [id](const Hook& h) { return h.id == id; });
}

// ---- Destruction ---------------------------------------------------------------------------

void Runtime::QueueDestroy(Object* o) {
    if (!o || o->IsDestroyed()) return;
    if (auto* n = dynamic_cast<Node*>(o)) {
        if (n->pendingDestroy_) return;
        n->pendingDestroy_ = true;
    } else if (auto* c = dynamic_cast<Component*>(o)) {
        if (c->pendingDestroy_) return;
        c->pendingDestroy_ = true;
    }
    // The queue owns a reference, so the object lives until RunDestroys even if its other owners
    // let go.
    pendingDestroyStrong_.push_back(o->shared_from_this());
}

void Runtime::RunDestroys() {
    // Destruction steps may queue more objects; the loop repeats until none are left, so those go
    // in the same frame.
    while (!pendingDestroyStrong_.empty()) {
        std::vector<std::shared_ptr<Object>> batch;
        batch.swap(pendingDestroyStrong_);
        for (auto& o : batch) DestroyNow(o.get());
    }
}

namespace {
void CollectNodes(Node* n, std::vector<std::shared_ptr<Node>>& out) {
    out.push_back(std::static_pointer_cast<Node>(n->shared_from_this()));
    for (auto& ch : n->Children()) CollectNodes(ch.get(), out);
}
} // namespace

void Runtime::DestroyNow(Object* o) {
    if (!o || o->IsDestroyed()) return;
    // Removing the object from its owner below may drop the last other reference while it is still
    // in use here.
    auto keep = o->shared_from_this();
    if (auto* n = dynamic_cast<Node*>(o)) {
        std::vector<std::shared_ptr<Node>> nodes;
        // The subtree is listed before any step runs, parents first, so later changes to the tree
        // do not alter which nodes are destroyed.
        CollectNodes(n, nodes);
        // Disable steps (and task stops) for the whole subtree, then the destruction steps.
        if (n->activeInHierarchy_) {
            // With its own flag off, a parent turning active during the steps below cannot switch
            // this node back on.
            n->activeSelf_ = false;
            n->UpdateActiveInHierarchy(false);
        }
        for (auto& x : nodes) {
            auto comps = x->components_;
            for (auto& c : comps) {
                StopTasksOf(c.get());
                // A component that never woke gets no OnDestroy. Clearing awoken_ before the call
                // keeps a nested destruction from running it twice. The transform is excluded by
                // name because Node::Create marks it as awoken.
                if (c->awoken_ && c.get() != x->transform_) {
                    c->awoken_ = false;
                    SafeCall(c.get(), &Component::OnDestroy, "OnDestroy");
                }
            }
        }
        // Detached only now, so OnDestroy can still reach the parent and the scene. Handles also
        // keep resolving until the marking below.
        n->DetachFromOwner();
        for (auto& x : nodes) {
            for (auto& c : x->components_) c->MarkDestroyed();
            x->MarkDestroyed();
        }
        return;
    }
    if (auto* c = dynamic_cast<Component*>(o)) {
        Node* n = c->node_;
        // The node uses its transform without a null check, so it must not lose it. The pending
        // flag set by QueueDestroy is taken back.
        if (n && c == n->transform_) {
            Log::Error("a node's transform cannot be destroyed; destroy the node instead");
            c->pendingDestroy_ = false;
            return;
        }
        StopTasksOf(c);
        c->RunDisable();
        if (c->awoken_) {
            c->awoken_ = false;
            SafeCall(c, &Component::OnDestroy, "OnDestroy");
        }
        if (n) std::erase_if(n->components_, [c](const std::shared_ptr<Component>& p) { return p.get() == c; });
        c->MarkDestroyed();
        return;
    }
    // Assets and other objects: released by their caches; mark them so handles read as none.
    o->MarkDestroyed();
}

void Destroy(Object* object) {
    if (object) Runtime::Get().QueueDestroy(object);
}

void DestroyImmediate(Object* object) {
    if (object) Runtime::Get().DestroyNow(object);
}

} // namespace engine
