#pragma once
#include <deque>
#include <mutex>

#include "core/Callbacks.h"
#include "core/InstanceManager.h"

// The queue through which work reaches the main thread: any thread adds callbacks, the per-frame
// step runs everything queued, in order. A callback equal to one already waiting is not queued
// again.
class ProcessOnMainThread : public Zentrik::Game::BaseMonoInstance<ProcessOnMainThread> {
public:
    static constexpr const char* kClassName = "ProcessOnMainThread";

    // Any thread. Queues `callBack` unless it is empty or an equal callback is waiting.
    void AddCallBack(const CompleteDelegate& callBack);
    void CleanUpData() override {}

    // The queue runs (main thread only).
    bool IsRun = true;

    // Callbacks waiting (any thread).
    size_t PendingCount() const;

protected:
    void Update() override;

private:
    // Re-entrant: a callback run by the drain may queue more work, which runs in the same pass.
    mutable std::recursive_mutex mLock;
    std::deque<CompleteDelegate> CallBackGroup;
};
