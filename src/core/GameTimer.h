#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/InstanceManager.h"

// One named, repeating timer of GameTimer. Times are in milliseconds of game time.
class TimerItem {
public:
    // Called at each firing with the timer's parameter, the firing count and the elapsed time
    // (milliseconds) noted at the firing.
    using Callback = std::function<void(const std::any& param, int count, float elapsed)>;

    TimerItem(std::string name, float interval, int repeatCount, std::any param, Callback callback)
        : m_name(std::move(name)), m_repeatCount(repeatCount), m_interval(interval),
          m_callback(std::move(callback)), m_param(std::move(param)) {}

    const std::string& Name() const { return m_name; }
    int RepeatCount() const { return m_repeatCount; }
    int CurrCount() const { return m_currCount; }
    float TimeElapse() const { return m_timeElapse; }
    void SetTimeElapse(float ms) { m_timeElapse = ms; }
    float Interval() const { return m_interval; }
    const std::any& Param() const { return m_param; }

    // Fire check: when the elapsed time has reached the interval, restart the count from 0 (no
    // making up for overshoot), count the firing and call the callback.
    void Handler();

private:
    friend class GameTimer;
    std::string m_name;
    int m_repeatCount = 0;  // firings after which the timer removes itself; 0: without end
    int m_currCount = 0;
    float m_timeElapse = 0;
    float m_interval = 0;
    Callback m_callback;
    std::any m_param;
};

// The scripts' timer service: named repeating timers stepped on the engine's fixed step, in
// registration order. The component is enabled while timers exist.
class GameTimer : public Zentrik::Game::BaseMonoInstance<GameTimer> {
public:
    static constexpr const char* kClassName = "GameTimer";

    // Adds a timer. With `IsInvokeAtFirst` the callback is called at once with (param, 0, 0),
    // even when the name then turns out to be in use. False for an empty name or one in use.
    bool Register(const std::string& name, float ms, int repeatCount, bool IsInvokeAtFirst, std::any param,
                  TimerItem::Callback callback);
    // Removes the timer; when none is left the component is disabled.
    void UnRegister(const std::string& name);
    bool Contains(const std::string& name) const;
    std::shared_ptr<TimerItem> TryGetTimerItem(const std::string& key) const;
    // Removes every timer; the component stays enabled.
    void CleanUpData() override;

    void StartTick() { SetEnabled(true); }
    void StopTick() { SetEnabled(false); }

    const std::vector<std::string>& Names() const { return m_listKey; }

protected:
    void FixedUpdate() override;

private:
    std::map<std::string, std::shared_ptr<TimerItem>> m_dicTimer;
    std::vector<std::string> m_listKey;
};
