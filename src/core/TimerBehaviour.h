#pragma once
#include <vector>

#include "core/Callbacks.h"
#include "engine/Component.h"

// A per-node countdown for host code: one-shot callbacks after a number of seconds of frame
// time. Disabling the component or its node drops every countdown; their callbacks never run.
class TimerBehaviour : public engine::Component {
public:
    const char* TypeName() const override { return "TimerBehaviour"; }

    // None when `go` is none; otherwise finds or attaches the component on `go` and adds a
    // countdown of `wait` seconds.
    static TimerBehaviour* SetTimer(engine::Node* go, float wait, CompleteDelegate callBack);
    // Drops every countdown of the component on `go`, if it has one.
    static void StopTimer(engine::Node* go);

    size_t CountdownCount() const { return mTimberItemGroup.size(); }

protected:
    void Update() override;
    void OnDisable() override;

private:
    class TimerItem {
    public:
        float WaitTime = 0;
        CompleteDelegate CallBack;
    };
    void Clear();

    std::vector<TimerItem> mTimberItemGroup;
    unsigned clearCount_ = 0;  // bumped when the list is emptied, so a running walk can stop
};
