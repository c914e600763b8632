/*
 * Declares static functions that write and read strings, floats and 32-bit integers by key, so
 * callers need no object. Reads take their default from the caller, and Save() is a call separate
 * from the setters.
 */
#pragma once
#include <cstdint>
#include <string>

namespace Zentrik::Game {

// Typed access to the preference store for scripts.
class GameDataSet {
public:
    static void SaveString(const std::string& tag, const std::string& value);
    static void SaveFloat(const std::string& tag, float value);
    static void SaveInt(const std::string& tag, int32_t value);
    static std::string GetString(const std::string& tag, const std::string& defaultValue);
    static float GetFloat(const std::string& tag, float defaultValue);
    static int32_t GetInt(const std::string& tag, int32_t defaultValue);
    static bool HasKey(const std::string& key);
    static void Save();
    static void CleanUpGameData();
};

} // namespace Zentrik::Game
