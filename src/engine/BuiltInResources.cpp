/*
 * Finds files under the built-in folder by a path that may omit the extension, and turns them into
 * text, bytes, JSON, templates or scenes. Each loader gets its file from Resolve, so the path
 * check there covers them all. A missing resource comes back as null or nullopt, while malformed
 * JSON throws. Only templates are kept, in one process-wide map keyed by the path as requested.
 */
#include "engine/BuiltInResources.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "engine/Application.h"
#include "engine/HostError.h"

namespace fs = std::filesystem;

namespace engine {
namespace {
std::map<std::string, std::shared_ptr<NodeTemplate>>& TemplateCache() {
    static std::map<std::string, std::shared_ptr<NodeTemplate>> c;
    return c;
}
} // namespace

std::optional<std::string> BuiltInResources::Resolve(const std::string& path) {
    if (Application::builtInPath.empty() || !Files::IsPlainRelativePath(path)) return std::nullopt;
    std::string base = Application::builtInPath + "/" + path;
    std::error_code ec;
    // An exact file name wins, so a path that already carries its extension skips the folder
    // search.
    if (fs::is_regular_file(base, ec)) return base;
    // Any file of that name with an extension; the first in name order.
    fs::path p(base);
    fs::path dir = p.parent_path();
    std::string stem = p.filename().string();
    if (!fs::is_directory(dir, ec)) return std::nullopt;
    std::optional<std::string> best;
    for (auto& e : fs::directory_iterator(dir, ec)) {
        if (!e.is_regular_file()) continue;
        auto fname = e.path().filename().string();
        // The size test comes first so that the index is in range. For "AppID", "AppID.txt" fits,
        // "AppIDs.txt" fails the dot test, and "AppID.a.txt" fails because of its second dot.
        if (fname.size() > stem.size() && fname.compare(0, stem.size(), stem) == 0 && fname[stem.size()] == '.' &&
            fname.find('.', stem.size() + 1) == std::string::npos) {
            std::string full = e.path().string();
            // Directory iteration has no set order; keeping the smallest path makes the choice
            // stable, so "x.json" beats "x.txt".
            if (!best || full < *best) best = full;
        }
    }
    return best;
}

std::optional<std::string> BuiltInResources::LoadText(const std::string& path) {
    auto file = Resolve(path);
    if (!file) return std::nullopt;
    return Files::ReadText(*file);
}

std::shared_ptr<TextAsset> BuiltInResources::LoadTextAsset(const std::string& path) {
    auto file = Resolve(path);
    if (!file) return nullptr;
    auto bytes = Files::ReadBytes(*file);
    if (!bytes) return nullptr;
    return std::make_shared<TextAsset>(fs::path(path).filename().string(), std::move(*bytes));
}

std::optional<nlohmann::json> BuiltInResources::LoadJson(const std::string& path) {
    auto text = LoadText(path);
    if (!text) return std::nullopt;
    try {
        return nlohmann::json::parse(*text);
    } catch (const std::exception& e) {
        throw HostError("built-in resource " + path + " is not valid JSON: " + e.what());
    }
}

std::shared_ptr<NodeTemplate> BuiltInResources::LoadTemplate(const std::string& path) {
    auto& cache = TemplateCache();
    // A cached template that has since been destroyed counts as a miss and is replaced below.
    if (auto it = cache.find(path); it != cache.end() && !it->second->IsDestroyed()) return it->second;
    auto doc = LoadJson(path);
    // A miss is not cached, so a later call looks at the folder again.
    if (!doc) return nullptr;
    auto t = std::make_shared<NodeTemplate>(fs::path(path).filename().string(), std::move(*doc));
    cache[path] = t;
    return t;
}

std::shared_ptr<SceneAsset> BuiltInResources::LoadScene(const std::string& path) {
    auto doc = LoadJson(path);
    if (!doc) return nullptr;
    return std::make_shared<SceneAsset>(fs::path(path).filename().string(), std::move(*doc));
}

void BuiltInResources::ClearCache() { TemplateCache().clear(); }

} // namespace engine
