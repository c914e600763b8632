#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine::ui {

// An event of a UI control (a button's click, a slider's value change): run-time listeners called
// in the order they were added. Listeners may add or remove listeners while the event runs; those
// changes take effect from the next invocation. Each listener gets an id; a caller may also give
// a tag (for example the identity of a script function) to remove its listeners by.
template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;
    using Id = uint64_t;

    Id AddListener(Listener fn, uintptr_t tag = 0) {
        Id id = nextId_++;
        entries_.push_back({id, tag, std::make_shared<Listener>(std::move(fn))});
        return id;
    }
    void RemoveListener(Id id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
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
            if (*e.fn) (*e.fn)(args...);
    }

private:
    struct Entry {
        Id id;
        uintptr_t tag;
        std::shared_ptr<Listener> fn;
    };
    std::vector<Entry> entries_;
    Id nextId_ = 1;
};

} // namespace engine::ui
