/*
 * Keeps typed preferences in one in-memory map backed by a JSON file. The get, set and delete
 * calls take the lock, let EnsureLoaded bring the map in line with the current file path, and then
 * work on the map alone. Nothing reaches the disk until Save writes the whole map. A type letter
 * is stored beside each value, so a number comes back as the type it was set with.
 */
#include "engine/PreferenceStore.h"

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/Log.h"

namespace engine {
namespace {
std::recursive_mutex gMutex;
bool gLoaded = false;
std::string gLoadedFrom;
} // namespace

std::map<std::string, PreferenceStore::Value>& PreferenceStore::Values() {
    static std::map<std::string, Value> v;
    return v;
}

std::string PreferenceStore::FilePath() { return Application::persistentDataPath + "/PreferenceStore.json"; }

// The caller must hold gMutex. A changed data path also leads to a new load, which drops values
// that were set under the old path and not saved.
void PreferenceStore::EnsureLoaded() {
    if (gLoaded && gLoadedFrom == FilePath()) return;
    auto& v = Values();
    v.clear();
    // Set before reading, so a missing file counts as an empty store and is not looked for on each
    // call.
    gLoaded = true;
    gLoadedFrom = FilePath();
    auto text = Files::ReadText(gLoadedFrom);
    if (!text) return;
    try {
        auto doc = nlohmann::json::parse(*text);
        for (auto& [key, entry] : doc.items()) {
            // An entry such as {"t": "f", "v": 0.5} becomes a float. An unknown letter is skipped,
            // while an entry without "v" throws and the whole file is treated as damaged.
            std::string t = entry.value("t", "");
            const auto& val = entry.at("v");
            if (t == "s") v[key] = val.get<std::string>();
            else if (t == "f") v[key] = val.get<float>();
            else if (t == "i") v[key] = val.get<int32_t>();
        }
    } catch (const std::exception& e) {
        // Keep the damaged file for inspection; start from an empty store.
        Log::Error("preference file " + gLoadedFrom + " is damaged (" + e.what() + "); starting empty");
        Files::WriteAtomic(gLoadedFrom + ".damaged", *text);
        // Drops the entries read before the error too, so the store is never half loaded.
        v.clear();
    }
}

void PreferenceStore::SetString(const std::string& key, const std::string& value) {
    std::lock_guard l(gMutex); EnsureLoaded(); Values()[key] = value;
}
void PreferenceStore::SetFloat(const std::string& key, float value) {
    std::lock_guard l(gMutex); EnsureLoaded(); Values()[key] = value;
}
void PreferenceStore::SetInt(const std::string& key, int32_t value) {
    std::lock_guard l(gMutex); EnsureLoaded(); Values()[key] = value;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& def) {
    std::lock_guard l(gMutex); EnsureLoaded();
    auto it = Values().find(key);
    if (it == Values().end()) return def;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return def;
}
float PreferenceStore::GetFloat(const std::string& key, float def) {
    std::lock_guard l(gMutex); EnsureLoaded();
    auto it = Values().find(key);
    if (it == Values().end()) return def;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    return def;
}
int32_t PreferenceStore::GetInt(const std::string& key, int32_t def) {
    std::lock_guard l(gMutex); EnsureLoaded();
    auto it = Values().find(key);
    if (it == Values().end()) return def;
    if (auto* i = std::get_if<int32_t>(&it->second)) return *i;
    return def;
}
bool PreferenceStore::HasKey(const std::string& key) {
    std::lock_guard l(gMutex); EnsureLoaded();
    return Values().count(key) > 0;
}
void PreferenceStore::DeleteKey(const std::string& key) {
    std::lock_guard l(gMutex); EnsureLoaded(); Values().erase(key);
}
void PreferenceStore::DeleteAll() {
    std::lock_guard l(gMutex); EnsureLoaded(); Values().clear();
}

void PreferenceStore::Save() {
    std::lock_guard l(gMutex);
    EnsureLoaded();
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [key, val] : Values()) {
        // The letters must stay the same as those EnsureLoaded tests for.
        if (auto* s = std::get_if<std::string>(&val)) doc[key] = {{"t", "s"}, {"v", *s}};
        else if (auto* f = std::get_if<float>(&val)) doc[key] = {{"t", "f"}, {"v", *f}};
        else doc[key] = {{"t", "i"}, {"v", std::get<int32_t>(val)}};
    }
    // With an empty folder the path would be "/PreferenceStore.json", at the root of the file
    // system. The values stay in memory.
    if (Application::persistentDataPath.empty()) {
        Log::Error("PreferenceStore.Save: no persistent data folder is set");
        return;
    }
    Files::CreateDirectories(Application::persistentDataPath);
    Files::WriteAtomic(FilePath(), doc.dump(1));
}

void PreferenceStore::Unload() {
    std::lock_guard l(gMutex);
    // Makes the next call read the file again; changes not yet saved are lost.
    gLoaded = false;
    Values().clear();
}

} // namespace engine
