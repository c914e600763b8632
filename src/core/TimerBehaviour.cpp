#include "core/TimerBehaviour.h"

#include "engine/Node.h"
#include "engine/Runtime.h"

TimerBehaviour* TimerBehaviour::SetTimer(engine::Node* go, float wait, CompleteDelegate callBack) {
    if (!go) return nullptr;
    TimerBehaviour* t = go->GetOrAddComponent<TimerBehaviour>();
    t->mTimberItemGroup.push_back(TimerItem{wait, std::move(callBack)});
    return t;
}

void TimerBehaviour::StopTimer(engine::Node* go) {
    if (!go) return;
    if (TimerBehaviour* t = go->GetComponent<TimerBehaviour>()) t->Clear();
}

void TimerBehaviour::Clear() {
    mTimberItemGroup.clear();
    ++clearCount_;
}

void TimerBehaviour::OnDisable() { Clear(); }

void TimerBehaviour::Update() {
    if (mTimberItemGroup.empty()) return;
    const float dt = engine::Runtime::Get().time.deltaTime;
    const unsigned clears = clearCount_;
    // Last to first. Countdowns added by a callback go to the end and wait for the next frame.
    for (size_t i = mTimberItemGroup.size(); i-- > 0;) {
        TimerItem& item = mTimberItemGroup[i];
        item.WaitTime -= dt;
        if (item.WaitTime > 0) continue;
        CompleteDelegate cb = std::move(item.CallBack);  // runs once only
        mTimberItemGroup.erase(mTimberItemGroup.begin() + std::ptrdiff_t(i));
        if (cb) cb();
        if (clearCount_ != clears) break;  // the callback stopped this node's countdowns
    }
}
