#pragma once
#include <memory>
#include <optional>
#include <string>

#include "engine/Asset.h"

namespace engine {

// Resources packed inside the app package (its built-in folder, Application::builtInPath),
// loaded by path without extension: "AppID" finds "AppID.txt", "CommonPrefab/UICanvas" finds
// "CommonPrefab/UICanvas.json". Paths are checked: nothing outside the folder is read.
class BuiltInResources {
public:
    // The file's text, or nullopt when there is no such resource.
    static std::optional<std::string> LoadText(const std::string& path);
    static std::shared_ptr<TextAsset> LoadTextAsset(const std::string& path);
    // A JSON resource parsed (throws HostError when it is not valid JSON).
    static std::optional<nlohmann::json> LoadJson(const std::string& path);
    // A node template (cached; the same object for the same path until ClearCache).
    static std::shared_ptr<NodeTemplate> LoadTemplate(const std::string& path);
    static std::shared_ptr<SceneAsset> LoadScene(const std::string& path);
    // The full file path of a resource, or nullopt.
    static std::optional<std::string> Resolve(const std::string& path);
    static void ClearCache();
};

} // namespace engine
