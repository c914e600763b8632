/*
 * Tests the log file and the typed preferences against real files in per-process temporary
 * folders. The log tests share a fixture that gives each one an empty folder and a fixed clock, so
 * whole files can be compared byte for byte. They fetch the ApplicationLog instance, send messages
 * through engine::Log and read the file back from that instance. The preference test stands
 * outside the fixture and sets its own folder before it touches the store.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/PreferenceStore.h"
#include "engine/Runtime.h"
#include "localdata/ApplicationLog.h"
#include "localdata/GameDataSet.h"

using namespace Zentrik::Game;
using engine::Application;
namespace fs = std::filesystem;

namespace {
// The process id keeps parallel runs apart, and remove_all clears what an earlier run with the
// same id left, so the caller gets an empty folder that exists.
std::string Fresh(const char* name) {
    auto p = fs::temp_directory_path() / (std::string("lobby_localdata_") + name + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}
std::string Text(const engine::Bytes& b) { return std::string(b.begin(), b.end()); }
const std::string kBom = "\xEF\xBB\xBF";

// tm_mon counts from 0, so 0 with day 31 gives the stamp 01_31 09:05:03. The year stays unset
// because the stamp has none.
std::tm FixedTime() {
    std::tm t{};
    t.tm_mon = 0;
    t.tm_mday = 31;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    return t;
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Runtime::Reset();
        Application::ResetSettings();
        Application::persistentDataPath = Fresh("log");
        ApplicationLog::LocalNow = FixedTime;
    }
    void TearDown() override {
        engine::Runtime::Reset();  // closes the writer
        Application::ResetSettings();
    }
};
} // namespace

TEST_F(LogFile, RecordsAllButWarningsWithStampAndBom) {
    auto* log = ApplicationLog::Instance();
    engine::Log::Warning("careful");
    EXPECT_EQ(Text(log->GetLogBytes()), kBom);  // a warning leaves the file unchanged
    engine::Log::Error("bad thing");
    engine::Log::Info("note");
    // Info is written under the name Log. A record ends with four spaces and an empty line, and
    // the BOM stands once, before the first record.
    std::string expected = kBom + "[01_31 09:05:03]Error:  bad thing    \n\n" + "[01_31 09:05:03]Log:  note    \n\n";
    EXPECT_EQ(Text(log->GetLogBytes()), expected);
    EXPECT_EQ(Text(log->GetLogBytes()), expected);  // reading twice gives the same bytes, no second BOM
    engine::Log::Write(engine::LogLevel::Exception, "oops");
    EXPECT_NE(Text(log->GetLogBytes()).find("]Exception:  oops    \n"), std::string::npos);
    EXPECT_EQ(ApplicationLog::LogFilePath(), Application::persistentDataPath + "/Log/LogFile.txt");
}

TEST_F(LogFile, SecondLaunchKeepsOnlyItsOwnRecords) {
    ApplicationLog::Instance();
    engine::Log::Error("first launch");
    // Fresh runs only in SetUp, so both launches use the same path; the first record is gone
    // because the second launch starts the file anew.
    engine::Runtime::Reset();  // the process ends
    auto* log = ApplicationLog::Instance();
    engine::Log::Error("second launch");
    std::string text = Text(log->GetLogBytes());
    EXPECT_EQ(text.find("first launch"), std::string::npos);
    EXPECT_NE(text.find("second launch"), std::string::npos);
    EXPECT_EQ(text.rfind(kBom, 0), 0u);
}

TEST_F(LogFile, IgnoresMessagesWhenNotPlayingAndFolderPerPlatform) {
    auto* log = ApplicationLog::Instance();
    Application::isPlaying = false;
    engine::Log::Error("editor idle");
    Application::isPlaying = true;
    EXPECT_EQ(Text(log->GetLogBytes()), kBom);
    // Android, iPhone and Linux log below the persistent path, the Windows player below the data
    // path. The Windows editor uses the parent of the data path: C:/Proj/Assets gives C:/Proj/Log.
    struct Case { engine::RuntimePlatform p; const char* data; const char* persistent; const char* folder; };
    for (Case c : {Case{engine::RuntimePlatform::Android, "/d", "/p", "/p/Log"},
                   Case{engine::RuntimePlatform::IPhonePlayer, "/d", "/p", "/p/Log"},
                   Case{engine::RuntimePlatform::WindowsPlayer, "/d", "/p", "/d/Log"},
                   Case{engine::RuntimePlatform::WindowsEditor, "C:/Proj/Assets", "/p", "C:/Proj/Log"},
                   Case{engine::RuntimePlatform::LinuxPlayer, "/d", "/p", "/p/Log"}}) {
        Application::platform = c.p;
        Application::dataPath = c.data;
        Application::persistentDataPath = c.persistent;
        EXPECT_EQ(ApplicationLog::FileSavePath(), c.folder);
    }
}

TEST(GameData, TypedPreferencesAndCleanUp) {
    Application::persistentDataPath = Fresh("prefs");
    engine::PreferenceStore::Unload();
    EXPECT_EQ(GameDataSet::GetInt("absent", 11), 11);
    GameDataSet::SaveString("name", "Ravi");
    GameDataSet::SaveFloat("volume", 0.25f);
    GameDataSet::SaveInt("coins", 300);
    GameDataSet::Save();
    // Unloading after Save makes the reads come from what was stored. Their defaults differ from
    // the saved values, so a lost key would show.
    engine::PreferenceStore::Unload();
    EXPECT_EQ(GameDataSet::GetString("name", ""), "Ravi");
    EXPECT_FLOAT_EQ(GameDataSet::GetFloat("volume", 1.f), 0.25f);
    EXPECT_EQ(GameDataSet::GetInt("coins", 0), 300);
    GameDataSet::CleanUpGameData();
    for (const char* k : {"name", "volume", "coins"}) EXPECT_FALSE(GameDataSet::HasKey(k)) << k;
}
