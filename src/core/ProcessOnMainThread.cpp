#include "core/ProcessOnMainThread.h"

#include <algorithm>

void ProcessOnMainThread::AddCallBack(const CompleteDelegate& callBack) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!callBack) return;
    if (std::find(CallBackGroup.begin(), CallBackGroup.end(), callBack) != CallBackGroup.end()) return;
    CallBackGroup.push_back(callBack);
}

size_t ProcessOnMainThread::PendingCount() const {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return CallBackGroup.size();
}

void ProcessOnMainThread::Update() {
    if (!IsRun) return;
    // The lock is held while callbacks run; an exception releases it and ends the pass, leaving
    // the callbacks behind the failing one queued.
    std::lock_guard<std::recursive_mutex> lock(mLock);
    while (!CallBackGroup.empty()) {
        CompleteDelegate cb = std::move(CallBackGroup.front());
        CallBackGroup.pop_front();
        cb();
        if (!IsRun) break;
    }
}
