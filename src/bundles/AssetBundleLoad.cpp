#include "bundles/AssetBundleLoad.h"

#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/Log.h"

namespace Bundle {

std::string AssetBundleLoad::EditorLuaFilePath() { return engine::Application::dataPath + "/"; }

std::string AssetBundleLoad::GetLuaFilePath(const std::string& fileName) {
    return EditorLuaFilePath() + fileName + ".lua";
}

std::string AssetBundleLoad::LoadLuaFile(const std::string& filename) {
    // A module name comes from scripts: it must name a file inside the source folder.
    if (!engine::Files::IsPlainRelativePath(filename)) {
        engine::Log::Warning("Lua module name refused (outside the source folder): " + filename);
        return {};
    }
    auto text = engine::Files::ReadText(GetLuaFilePath(filename));
    return text ? std::move(*text) : std::string();
}

} // namespace Bundle
