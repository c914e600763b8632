/*
 * Writes engine log messages to a text file as they arrive. Awake() starts a fresh file and then
 * subscribes; from then on OnLogMessage() formats a message and flushes it at once. GetLogBytes()
 * closes the writer, reads the file and reopens it for appending. These paths share one stream, so
 * lockObj is held wherever it is used, and Open() and CloseWriter() rely on their callers for
 * that.
 */
#include "localdata/ApplicationLog.h"

#include <cerrno>
#include <cstring>

#include "engine/Application.h"
#include "engine/HostError.h"

using engine::Application;
using engine::RuntimePlatform;

namespace Zentrik::Game {

namespace {
std::tm SystemLocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}
constexpr const char* kLineEnding = "\n";
} // namespace

std::tm (*ApplicationLog::LocalNow)() = SystemLocalNow;

std::string ApplicationLog::FileSavePath() {
    switch (Application::platform) {
    case RuntimePlatform::Android:
    case RuntimePlatform::IPhonePlayer: return Application::persistentDataPath + "/Log";
    case RuntimePlatform::WindowsPlayer: return Application::dataPath + "/Log";
    case RuntimePlatform::WindowsEditor:
    case RuntimePlatform::OSXEditor: {
        std::string p = Application::dataPath;
        // Each pass removes six characters, so the loop ends once no "Assets" is left.
        // "/proj/Assets" becomes "/proj/", and the slash that stays is why "Log" is added without
        // one.
        for (size_t pos; (pos = p.find("Assets")) != std::string::npos;) p.erase(pos, 6);
        return p + "Log";
    }
    default:
        // Other desktop builds keep their log beside their data.
        return Application::persistentDataPath + "/Log";
    }
}

std::string ApplicationLog::LogFilePath() { return FileSavePath() + "/LogFile.txt"; }

std::string ApplicationLog::FormatRecord(const std::string& message, engine::LogLevel level, const std::tm& t) {
    char stamp[32];
    // tm_mon counts from 0, hence the + 1: 5 March at 14:07:09 gives "03_05 14:07:09".
    std::snprintf(stamp, sizeof stamp, "%02d_%02d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return std::string("[") + stamp + "]" + engine::LogLevelName(level) + ":  " + message + "    \n" + kLineEnding;
}

void ApplicationLog::Open(bool fresh) {
    std::string path = LogFilePath();
    if (fresh) {
        engine::Files::CreateDirectories(FileSavePath());
        engine::Files::Delete(path);
    }
    // Append mode keeps existing content, so after GetLogBytes() new records follow the old ones.
    // The byte-order mark is written only to a fresh file, or it would land in the middle of the
    // text.
    mStreamWrite = std::fopen(path.c_str(), "ab");
    if (!mStreamWrite) throw engine::HostError("cannot open the log file " + path + ": " + std::strerror(errno));
    if (fresh) {
        static const unsigned char bom[] = {0xEF, 0xBB, 0xBF};
        std::fwrite(bom, 1, sizeof bom, mStreamWrite);
        std::fflush(mStreamWrite);
    }
}

void ApplicationLog::CloseWriter() {
    if (mStreamWrite) std::fclose(mStreamWrite);
    mStreamWrite = nullptr;
}

void ApplicationLog::Awake() {
    BaseMonoInstance<ApplicationLog>::Awake();
    {
        std::lock_guard lock(lockObj);
        if (!mStreamWrite) Open(true);
    }
    // 0 means not subscribed. With the stream check above, a repeated Awake() neither restarts the
    // file nor records messages twice.
    if (!subscription_) {
        subscription_ = engine::Log::Subscribe([this](const std::string& message, const std::string&, engine::LogLevel level) {
            OnLogMessage(message, level);
        });
    }
}

void ApplicationLog::OnLogMessage(const std::string& message, engine::LogLevel level) {
    if (!Application::isPlaying) return;
    std::lock_guard lock(lockObj);
    if (level == engine::LogLevel::Warning || !mStreamWrite) return;
    std::string record = FormatRecord(message, level, LocalNow());
    if (std::fwrite(record.data(), 1, record.size(), mStreamWrite) != record.size() || std::fflush(mStreamWrite) != 0)
        throw engine::HostError("cannot write the log file " + LogFilePath() + ": " + std::strerror(errno));
}

engine::Bytes ApplicationLog::GetLogBytes() {
    std::lock_guard lock(lockObj);
    CloseWriter();
    auto bytes = engine::Files::ReadBytes(LogFilePath());
    // The writer is reopened before the result is checked, so logging goes on even when the read
    // failed.
    Open(false);
    if (!bytes) throw engine::HostError("cannot read the log file " + LogFilePath());
    return *bytes;
}

void ApplicationLog::OnDestroy() {
    if (subscription_) engine::Log::Unsubscribe(subscription_);
    subscription_ = 0;
    std::lock_guard lock(lockObj);
    CloseWriter();
}

} // namespace Zentrik::Game
