/*
 * Steps named timers on the engine's fixed step. m_listKey holds the order and m_dicTimer the
 * items, so the two must change together. FixedUpdate adds the step to each item and Handler
 * decides whether it fires.
 */
#include "core/GameTimer.h"

#include <algorithm>

#include "engine/Runtime.h"

void TimerItem::Handler() {
    // Fires at most once per step. With an interval of 50 and a step of 20 ms it fires at 60,
    // reports 60 and starts again from 0, so the real period is 60 ms.
    if (m_timeElapse < m_interval) return;
    float elapsed = m_timeElapse;
    m_timeElapse = 0;
    ++m_currCount;
    if (m_callback) {
        // Copy: the callback may unregister this timer and drop the item.
        Callback cb = m_callback;
        std::any param = m_param;
        cb(param, m_currCount, elapsed);
    }
}

bool GameTimer::Register(const std::string& name, float ms, int repeatCount, bool IsInvokeAtFirst, std::any param,
                         TimerItem::Callback callback) {
    if (name.empty()) return false;
    // This call comes before the timer is stored, so the callback does not find a new timer by its
    // name. If it registers the same name itself, the check below returns false.
    if (callback && IsInvokeAtFirst) callback(param, 0, 0.f);
    if (m_dicTimer.count(name)) return false;
    m_listKey.push_back(name);
    m_dicTimer.emplace(name, std::make_shared<TimerItem>(name, ms, repeatCount, std::move(param), std::move(callback)));
    if (m_listKey.size() == 1) SetEnabled(true);
    return true;
}

void GameTimer::UnRegister(const std::string& name) {
    if (name.empty()) return;
    auto it = m_dicTimer.find(name);
    if (it == m_dicTimer.end()) return;
    m_dicTimer.erase(it);
    auto k = std::find(m_listKey.begin(), m_listKey.end(), name);
    if (k != m_listKey.end()) m_listKey.erase(k);
    if (m_listKey.empty()) SetEnabled(false);
}

bool GameTimer::Contains(const std::string& name) const { return m_dicTimer.count(name) != 0; }

std::shared_ptr<TimerItem> GameTimer::TryGetTimerItem(const std::string& key) const {
    auto it = m_dicTimer.find(key);
    return it == m_dicTimer.end() ? nullptr : it->second;
}

void GameTimer::CleanUpData() {
    m_dicTimer.clear();
    m_listKey.clear();
}

void GameTimer::FixedUpdate() {
    if (m_listKey.empty()) return;
    const float stepMs = engine::Runtime::Get().time.fixedDeltaTime * 1000.f;
    // By index over the live list: callbacks may register and unregister timers.
    for (int i = 0; i < int(m_listKey.size()); ++i) {
        // A copy, because a callback that removes timers would invalidate a reference into the
        // list.
        std::string name = m_listKey[size_t(i)];
        auto it = m_dicTimer.find(name);
        if (it == m_dicTimer.end()) continue;
        // Holding the item keeps it alive for the checks after Handler, even if its callback
        // unregisters it.
        std::shared_ptr<TimerItem> item = it->second;
        item->m_timeElapse += stepMs;
        item->Handler();
        if (item->m_repeatCount != 0 && item->m_currCount == item->m_repeatCount) {
            UnRegister(name);
            // Removing the timer at place 0 takes i to -1 before the loop adds one, so the index
            // has to be signed.
            --i;  // the name that moved into place i is stepped next
        }
    }
}
