#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogLevelName(LogLevel level);

// The engine log. Any thread may write; subscribers are called on the writing thread, in
// subscription order, under no lock of the log's own (a subscriber guards its own state).
class Log {
public:
    using Subscriber = std::function<void(const std::string& message, const std::string& stackTrace, LogLevel level)>;

    static int Subscribe(Subscriber subscriber);
    static void Unsubscribe(int id);

    static void Write(LogLevel level, std::string_view message, std::string_view stackTrace = {});
    static void Info(std::string_view message) { Write(LogLevel::Log, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Exception(std::string_view message) { Write(LogLevel::Exception, message); }

    // Standard-error echo (on by default in the desktop app, off in tests unless set).
    static void SetEchoToStderr(bool on);
    static void SetEchoMinimum(LogLevel mostVerbose);

    // Recent messages kept for tests and the console; capacity 0 keeps none.
    struct Entry { LogLevel level; std::string message; };
    static void SetHistoryCapacity(size_t capacity);
    static std::vector<Entry> History();
    static void ClearHistory();
    static bool HistoryContains(std::string_view fragment);
};

} // namespace engine
