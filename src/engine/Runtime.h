#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Node.h"

namespace engine {

class Component;
struct TaskState;

// Clocks of the frame loop. Game time is scaled by timeScale; real time is not.
struct Time {
    double time = 0;                  // game seconds since start (scaled)
    float deltaTime = 0;              // game seconds of this frame (scaled, capped)
    double realtimeSinceStartup = 0;  // real seconds since start
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;     // game seconds per fixed step
    double fixedTime = 0;
    float timeScale = 1.f;
    float maximumDeltaTime = 1.f / 3.f;
    int frameCount = 0;
    int targetFrameRate = -1;         // -1: the platform default (the desktop app runs at 60)
    bool inFixedTimeStep = false;
};

enum class KeyCode { None = 0, Escape, Return, Space, Backspace, Tab, UpArrow, DownArrow, LeftArrow, RightArrow, Count };
enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
};

// Input state. Feed it at any time (tests, the console); Sample() latches what came in since
// the last frame, so "went down this frame" holds for exactly one frame.
class Input {
public:
    // Feeding.
    void PressKey(KeyCode k);
    void ReleaseKey(KeyCode k);
    void SetPointerPosition(Vector2 p);
    void PointerDown(int button = 0);
    void PointerUp(int button = 0);
    void SetTouches(std::vector<Touch> touches);

    // Reading (this frame).
    bool GetKeyDown(KeyCode k) const { return down_[Index(k)]; }
    bool GetKey(KeyCode k) const { return held_[Index(k)]; }
    bool GetKeyUp(KeyCode k) const { return up_[Index(k)]; }
    Vector2 mousePosition() const { return pointer_; }
    Vector2 pointerDelta() const { return pointerDelta_; }
    bool GetMouseButtonDown(int b) const { return b >= 0 && b < 3 && mouseDown_[b]; }
    bool GetMouseButton(int b) const { return b >= 0 && b < 3 && mouseHeld_[b]; }
    bool GetMouseButtonUp(int b) const { return b >= 0 && b < 3 && mouseUp_[b]; }
    int touchCount() const { return int(touches_.size()); }
    Touch GetTouch(int i) const { return i >= 0 && i < touchCount() ? touches_[size_t(i)] : Touch{}; }
    bool anyKeyDown() const;

    void Sample();
    void Clear();

private:
    static size_t Index(KeyCode k) { return size_t(k) < size_t(KeyCode::Count) ? size_t(k) : 0; }
    static constexpr size_t N = size_t(KeyCode::Count);
    bool pendingDown_[N] = {}, pendingUp_[N] = {};
    bool down_[N] = {}, up_[N] = {}, held_[N] = {};
    bool pendingMouseDown_[3] = {}, pendingMouseUp_[3] = {};
    bool mouseDown_[3] = {}, mouseUp_[3] = {}, mouseHeld_[3] = {};
    Vector2 pendingPointer_, pointer_, pointerDelta_;
    std::vector<Touch> pendingTouches_, touches_;
};

struct Screen {
    int width = 1280;
    int height = 720;
    float dpi = 160.f;
    int sleepTimeout = -2;  // -1: never sleep, -2: system setting
};

// The frame loop and the scene graph's owner. One per process; tests call Reset() for a fresh one.
class Runtime {
public:
    static Runtime& Get();
    // Destroys every node at once (with their disable and destruction steps), stops every task
    // and resets clocks, input and hooks. Settings are kept.
    static void Reset();

    Time time;
    Input input;
    Screen screen;

    // One frame that took `realDeltaSeconds` of real time. Phases: fixed steps, input sampling,
    // first-frame steps, per-frame steps, frame tasks, pumps (web requests), end-of-frame waits,
    // deferred destruction, end-of-frame hooks (scene activation).
    void Frame(float realDeltaSeconds);
    void RunFrames(int frames, float realDeltaSeconds);
    // Runs frames of `realDeltaSeconds` until `seconds` of real time have passed.
    void RunSeconds(float seconds, float realDeltaSeconds);
    int frameCount() const { return time.frameCount; }

    // Work called once per frame in the pump phase (web request transfer, for example).
    // Permanent pumps belong to engine services and survive Reset().
    int AddFramePump(std::function<void()> fn, bool permanent = false);
    // Work called once per frame after deferred destruction (scene activation, for example).
    int AddEndOfFrameHook(std::function<void()> fn);
    void RemoveHook(int id);

    // Scenes.
    Scene& ActiveScene() { return *active_; }
    Scene& KeptScene() { return *kept_; }
    // Makes a new empty active scene; every node of the old one is destroyed at once.
    Scene& ReplaceActiveScene(std::string name);

    // Internal, used by components and nodes.
    void RegisterLive(Component* c);
    void UnregisterLive(Component* c);
    void QueueDestroy(Object* o);
    void AddTask(std::shared_ptr<TaskState> t);
    void ResumeTask(TaskState& t);
    void StopTasksOf(const Component* c);
    // Runs the disable and destruction steps now and detaches the object.
    void DestroyNow(Object* o);
    size_t LiveComponentCount() const;
    size_t TaskCount() const { return tasks_.size(); }

private:
    Runtime();
    void RunFixedSteps();
    void RunStarts();
    void RunUpdates();
    void RunTasks(bool endOfFrame);
    void RunDestroys();
    void CompactLive();
    static void SafeCall(Component* c, void (Component::*step)(), const char* stepName);
    template <void (Component::*Step)()>
    void RunStep(const char* stepName);

    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> kept_;
    std::vector<Component*> live_;
    bool liveDirty_ = false;
    std::vector<Component*> pendingStart_;
    std::vector<std::shared_ptr<TaskState>> tasks_;
    std::vector<Ref<Object>> pendingDestroy_;
    std::vector<std::shared_ptr<Object>> pendingDestroyStrong_;
    struct Hook { int id; std::function<void()> fn; bool permanent = false; };
    std::vector<Hook> pumps_, endHooks_;
    static void RunHooks(const std::vector<Hook>& hooks, const char* phase);
    int nextHookId_ = 1;
    double fixedAccumulator_ = 0;
};

} // namespace engine
