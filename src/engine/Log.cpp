/*
 * Passes each log message to a bounded history, optionally to standard error, and then to the
 * subscribers. All of it shares one LogState, whose mutex guards every field. Write does its
 * bookkeeping under the lock but calls subscribers after releasing it.
 */
#include "engine/Log.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>

namespace engine {
namespace {
struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, Log::Subscriber>> subscribers;
    int nextId = 1;
    bool echo = false;
    LogLevel echoMinimum = LogLevel::Log;
    size_t historyCapacity = 512;
    std::deque<Log::Entry> history;
};
LogState& State() {
    // Built on first use, so logging works even from other static initialisers.
    static LogState s;
    return s;
}
// Lower means more severe. The enum's own order is not used for comparison; errors, asserts and
// exceptions rank equal.
int Verbosity(LogLevel l) {
    switch (l) {
    case LogLevel::Error: case LogLevel::Assert: case LogLevel::Exception: return 0;
    case LogLevel::Warning: return 1;
    case LogLevel::Log: return 2;
    }
    return 2;
}
} // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Error: return "Error";
    case LogLevel::Assert: return "Assert";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Log: return "Log";
    case LogLevel::Exception: return "Exception";
    }
    return "Log";
}

int Log::Subscribe(Subscriber subscriber) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Ids only count up, so removing one subscriber never changes another's id.
    int id = s.nextId++;
    s.subscribers.emplace_back(id, std::move(subscriber));
    return id;
}

void Log::Unsubscribe(int id) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.subscribers, [id](auto& p) { return p.first == id; });
}

void Log::Write(LogLevel level, std::string_view message, std::string_view stackTrace) {
    auto& s = State();
    // Subscribers are copied so they can run unlocked: one that logs or unsubscribes would
    // otherwise block on the mutex. In return, one removed by another thread meanwhile may still
    // get this message.
    std::vector<Subscriber> subs;
    {
        std::lock_guard lock(s.mutex);
        if (s.historyCapacity > 0) {
            s.history.push_back({level, std::string(message)});
            while (s.history.size() > s.historyCapacity) s.history.pop_front();
        }
        // With the minimum at Warning (1), an Error (0) is printed and a Log (2) is not. History
        // and subscribers ignore this filter.
        if (s.echo && Verbosity(level) <= Verbosity(s.echoMinimum)) {
            std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), int(message.size()), message.data());
        }
        subs.reserve(s.subscribers.size());
        for (auto& p : s.subscribers) subs.push_back(p.second);
    }
    std::string msg(message), trace(stackTrace);
    for (auto& sub : subs) {
        // A failing subscriber (a log file that cannot be written) must not turn every log call
        // into an error; it is reported on standard error and the others still run.
        try {
            sub(msg, trace, level);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "log subscriber failed: %s\n", e.what());
        }
    }
}

void Log::SetEchoToStderr(bool on) {
    std::lock_guard lock(State().mutex);
    State().echo = on;
}
void Log::SetEchoMinimum(LogLevel mostVerbose) {
    std::lock_guard lock(State().mutex);
    State().echoMinimum = mostVerbose;
}
void Log::SetHistoryCapacity(size_t capacity) {
    std::lock_guard lock(State().mutex);
    // Shrinking drops the oldest entries at once, and 0 turns history off.
    State().historyCapacity = capacity;
    while (State().history.size() > capacity) State().history.pop_front();
}
std::vector<Log::Entry> Log::History() {
    std::lock_guard lock(State().mutex);
    // Returns a copy, which stays valid while other threads keep logging.
    return {State().history.begin(), State().history.end()};
}
void Log::ClearHistory() {
    std::lock_guard lock(State().mutex);
    State().history.clear();
}
bool Log::HistoryContains(std::string_view fragment) {
    std::lock_guard lock(State().mutex);
    // A case-sensitive substring search over the messages still held; entries already pushed out
    // are not found.
    return std::any_of(State().history.begin(), State().history.end(),
                       [&](const Entry& e) { return e.message.find(fragment) != std::string::npos; });
}

} // namespace engine
