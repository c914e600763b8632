#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/Delegate.h"

namespace engine::ui {

// An event of a UI control (a button's click, a slider's value change): run-time listeners called
// in the order they were added. Listeners are delegates, so a listener can be removed by an equal
// delegate (the same script function, the same method of the same object) as well as by the id
// AddListener returned. Listeners may add or remove listeners while the event runs; those changes
// take effect from the next invocation. An error thrown by a listener propagates to the caller
// (the event system logs it and goes on with other handlers).
template <class... Args>
class UIEvent {
public:
    using Listener = engine::Delegate<void(Args...)>;
    using Id = uint64_t;

    // `tag` (optional) groups listeners for RemoveListenersWithTag (the identity of whatever added
    // them, for example).
    Id AddListener(Listener fn, uintptr_t tag = 0) {
        Id id = nextId_++;
        entries_.push_back({id, tag, std::move(fn)});
        return id;
    }
    void RemoveListener(Id id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    // Removes every listener equal to `fn`; returns how many were removed.
    size_t RemoveListener(const Listener& fn) {
        return std::erase_if(entries_, [&fn](const Entry& e) { return e.fn == fn; });
    }
    // Removes every listener added with `tag`; returns how many were removed.
    size_t RemoveListenersWithTag(uintptr_t tag) {
        return std::erase_if(entries_, [tag](const Entry& e) { return e.tag == tag; });
    }
    void RemoveAllListeners() { entries_.clear(); }
    size_t ListenerCount() const { return entries_.size(); }

    void Invoke(Args... args) const {
        auto snapshot = entries_;
        for (auto& e : snapshot)
            if (e.fn) e.fn(args...);
    }

private:
    struct Entry {
        Id id;
        uintptr_t tag;
        Listener fn;
    };
    std::vector<Entry> entries_;
    Id nextId_ = 1;
};

} // namespace engine::ui
