#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>

namespace engine {

// The persistent key/value store: string, 32-bit float and 32-bit integer values under string
// keys, kept in "PreferenceStore.json" of the persistent data folder. Loaded on first use;
// written (atomically) by Save(). A read of a key holding another type gives the default.
class PreferenceStore {
public:
    static void SetString(const std::string& key, const std::string& value);
    static void SetFloat(const std::string& key, float value);
    static void SetInt(const std::string& key, int32_t value);
    static std::string GetString(const std::string& key, const std::string& def = "");
    static float GetFloat(const std::string& key, float def = 0.f);
    static int32_t GetInt(const std::string& key, int32_t def = 0);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static void Save();
    // The file path (Application::persistentDataPath + "/PreferenceStore.json").
    static std::string FilePath();
    // Forgets the loaded values (tests; a later call loads the file again).
    static void Unload();

private:
    using Value = std::variant<std::string, float, int32_t>;
    static void EnsureLoaded();
    static std::map<std::string, Value>& Values();
};

} // namespace engine
