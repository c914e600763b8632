#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace Zentrik::Game {

// An app package folder, as the desktop host runs it:
//   <package>/BuiltIn/     built-in resources ("AppID", the resource record, built-in templates)
//   <package>/Content/     the content shipped with the app (the package content folder)
//   <package>/AppData/     the application data folder (loose Lua files when bundles are off)
//   <package>/settings.json  the package's settings: {"version": "1.0.0", "deployment": {...}}
// Deployment values (cipher key and IV, token suffix, class names, ...) live under
// "deployment" and are read with Deployment(); they are never literals in the code.
class AppPackage {
public:
    // Reads settings.json and fills the application settings (folders, version). Folders already
    // set by the caller (a command-line option) are kept. Throws HostError when the folder or its
    // settings are unusable.
    static void Load(const std::string& packageFolder);
    static const nlohmann::json& Settings();
    // A deployment value, or `def` when absent.
    static std::string Deployment(const std::string& key, const std::string& def = "");
    static bool IsLoaded();
    static void Unload();
};

} // namespace Zentrik::Game
