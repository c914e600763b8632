/*
 * Load checks the folder and parses settings.json into a local object first; only then does it
 * write the Application fields and the two variables here that Settings, Deployment and IsLoaded
 * read. A failed check throws before any of them has changed. Unload resets the two variables but
 * leaves the Application fields as they are.
 */
#include "core/AppPackage.h"

#include <filesystem>

#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/HostError.h"

namespace fs = std::filesystem;
using engine::Application;

namespace Zentrik::Game {
namespace {
nlohmann::json gSettings = nlohmann::json::object();
bool gLoaded = false;
} // namespace

void AppPackage::Load(const std::string& packageFolder) {
    std::error_code ec;
    if (!fs::is_directory(packageFolder, ec)) throw engine::HostError("app package folder not found: " + packageFolder);
    // The trailing slash goes, so "/pkg/" becomes "/pkg" and the joined paths below have no double
    // slash; a bare "/" is kept.
    std::string root = fs::absolute(packageFolder, ec).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    nlohmann::json settings = nlohmann::json::object();
    std::string file = root + "/settings.json";
    // When no text can be read the settings stay an empty object and loading goes on. Text that is
    // not JSON, or is JSON but not an object, such as an array, is an error.
    if (auto text = engine::Files::ReadText(file)) {
        try {
            settings = nlohmann::json::parse(*text);
        } catch (const std::exception& e) {
            throw engine::HostError("app package settings " + file + " are not valid JSON: " + e.what());
        }
        if (!settings.is_object()) throw engine::HostError("app package settings " + file + " must be a JSON object");
    }
    Application::packageFolder = root;
    if (Application::builtInPath.empty()) Application::builtInPath = root + "/BuiltIn";
    if (Application::streamingAssetsPath.empty()) Application::streamingAssetsPath = root + "/Content";
    if (Application::dataPath.empty()) Application::dataPath = root + "/AppData";
    if (auto v = settings.find("version"); v != settings.end() && v->is_string()) Application::version = v->get<std::string>();
    gSettings = std::move(settings);
    gLoaded = true;
}

const nlohmann::json& AppPackage::Settings() { return gSettings; }

// Falls back to `def` at each step: no "deployment", one that is not an object, no such key, or a
// value that is not a string. A number such as 5 therefore gives `def`, not "5".
std::string AppPackage::Deployment(const std::string& key, const std::string& def) {
    auto d = gSettings.find("deployment");
    if (d == gSettings.end() || !d->is_object()) return def;
    auto v = d->find(key);
    if (v == d->end() || !v->is_string()) return def;
    return v->get<std::string>();
}

bool AppPackage::IsLoaded() { return gLoaded; }

void AppPackage::Unload() {
    gSettings = nlohmann::json::object();
    gLoaded = false;
}

} // namespace Zentrik::Game
