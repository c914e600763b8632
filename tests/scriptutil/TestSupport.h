/*
 * Swaps process-wide state for a test and puts it back: the time zone, the engine state and a
 * folder on disk. A zone lasts for one block, while a fixture pairs SetUpHost with TearDownHost
 * around each test body. The environment and the engine state are shared by the whole process, so
 * tests using them must not overlap in threads. A small compressor supplies input for the
 * decompression tests.
 */
#pragma once
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "core/AppPackage.h"
#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/PreferenceStore.h"
#include "engine/Runtime.h"

namespace scriptutil_test {

// Runs with the given TZ rule and restores the previous one.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // The value is copied because setenv may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        // An absent TZ differs from an empty one, so it is removed again, not set to "".
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

// gzip data of `bytes`.
inline std::string Gzip(const std::string& bytes) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, uLong(bytes.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = uInt(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    // One call can finish the stream because the buffer holds at least deflateBound bytes.
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A fresh engine, preference store and app package in a temporary folder.
class HostFixtureBase {
protected:
    void SetUpHost(const std::string& tag, const std::string& settingsJson) {
        engine::Runtime::Reset();
        engine::Application::ResetSettings();
        Zentrik::Game::AppPackage::Unload();
        // The process id keeps test processes running side by side out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "package");
        engine::Files::WriteText((dir_ / "package" / "settings.json").string(), settingsJson);
        Zentrik::Game::AppPackage::Load((dir_ / "package").string());
        engine::Application::persistentDataPath = (dir_ / "data").string();
        engine::PreferenceStore::Unload();
    }
    void TearDownHost() {
        engine::PreferenceStore::Unload();
        Zentrik::Game::AppPackage::Unload();
        engine::Runtime::Reset();
        engine::Application::ResetSettings();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

} // namespace scriptutil_test
