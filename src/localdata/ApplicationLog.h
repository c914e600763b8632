#pragma once
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "core/InstanceManager.h"
#include "engine/Files.h"
#include "engine/Log.h"

namespace Zentrik::Game {

// Copies every engine log message except warnings into "LogFile.txt" of the log folder,
// started afresh at every launch (UTF-8 with a byte-order mark, one flushed record per message).
class ApplicationLog : public BaseMonoInstance<ApplicationLog> {
public:
    static constexpr const char* kClassName = "ApplicationLog";

    // The log folder for the running platform (see FileSavePath) + "/LogFile.txt".
    static std::string LogFilePath();
    static std::string FileSavePath();
    // The whole file so far; writing goes on afterwards.
    engine::Bytes GetLogBytes();
    void CleanUpData() override {}

    // One record line: "[MM_dd HH:mm:ss]Level:  message    \n" followed by the line ending.
    static std::string FormatRecord(const std::string& message, engine::LogLevel level, const std::tm& localTime);
    // The local time used for records; replaceable in tests.
    static std::tm (*LocalNow)();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OnLogMessage(const std::string& message, engine::LogLevel level);
    void Open(bool fresh);
    void CloseWriter();

    std::mutex lockObj;
    std::FILE* mStreamWrite = nullptr;
    int subscription_ = 0;
};

} // namespace Zentrik::Game
