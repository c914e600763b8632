/*
 * Checks how Lua source is read as loose files when bundle loading is off. The fixture builds a
 * throwaway folder tree in the temp directory, points the engine's global paths and platform at
 * it, and resets the bundle settings once the new record is on disk. The tests then ask
 * AssetBundleLoad for paths and text, and teardown puts the saved data path back before it deletes
 * the tree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AssetUpdate/BundleCommon.h"
#include "bundles/AssetBundleLoad.h"
#include "engine/Application.h"
#include "engine/Files.h"

using Bundle::AssetBundleLoad;

namespace {
class LooseLuaFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id gives test processes that run side by side separate folders. The
        // remove_all that follows clears what an earlier process with the same id may have left.
        root = std::filesystem::temp_directory_path() / ("lua_files_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        data = root / "Assets";
        engine::Files::CreateDirectories((data / "Zentrik/LuaFile").string());
        engine::Files::WriteText((data / "Zentrik/LuaFile/Main.lua").string(), "return 1");
        // This file lies one level above the data folder, so "../Secret" leads to real content. A
        // loader that followed such a name would return "outside" instead of an empty string.
        engine::Files::WriteText((root / "Secret.lua").string(), "outside");
        saved = engine::Application::dataPath;
        engine::Application::dataPath = data.string();
        // An editor that reads loose files: the record leaves bundle loading off.
        engine::Files::CreateDirectories((root / "BuiltIn/GameResData").string());
        engine::Files::WriteText((root / "BuiltIn/AppID.txt").string(), "1");
        engine::Files::WriteText((root / "BuiltIn/GameResData/GameResDataBase_AppID1.json").string(),
                                 R"({"AppGameID": 1, "ActiveEditorBundleLoad": false})");
        engine::Application::builtInPath = (root / "BuiltIn").string();
        engine::Application::platform = engine::RuntimePlatform::WindowsEditor;
        Bundle::BundleCommon::ResetForTests();
    }
    void TearDown() override {
        engine::Application::dataPath = saved;
        engine::Application::ResetSettings();
        Bundle::BundleCommon::ResetForTests();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root, data;
    std::string saved;
};
} // namespace

TEST_F(LooseLuaFiles, ReadsSourceBelowDataFolder) {
    EXPECT_FALSE(AssetBundleLoad::IsActiveBundleLoad());
    EXPECT_EQ(AssetBundleLoad::GetLuaFilePath("Zentrik/LuaFile/Main"), data.string() + "/Zentrik/LuaFile/Main.lua");
    EXPECT_EQ(AssetBundleLoad::LoadLuaFile("Zentrik/LuaFile/Main"), "return 1");
    EXPECT_EQ(AssetBundleLoad::LoadLuaFile("Zentrik/LuaFile/Missing"), "");
}

TEST_F(LooseLuaFiles, NamesLeavingTheFolderAreNotFound) {
    const std::string escape = "../Secret";
    // The target has to exist, or an empty result below would only show that a file is missing. It
    // also shows that GetLuaFilePath builds a path without refusing the name; the refusal happens
    // in LoadLuaFile.
    ASSERT_TRUE(engine::Files::Exists(AssetBundleLoad::GetLuaFilePath(escape)));
    // "./Zentrik/LuaFile/Main" and "Zentrik//LuaFile/Main" would resolve to the existing Main.lua,
    // yet they also give an empty string. So the form of the name counts, not just where it ends
    // up.
    for (const std::string name : {escape, std::string("Zentrik/../../Secret"), root.string() + "/Secret",
                                   std::string("Zentrik\\LuaFile\\Main"), std::string("./Zentrik/LuaFile/Main"),
                                   std::string("Zentrik//LuaFile/Main"), std::string("")})
        EXPECT_EQ(AssetBundleLoad::LoadLuaFile(name), "") << name;
}

TEST_F(LooseLuaFiles, GameIdIsStored) {
    AssetBundleLoad::SetGameID(7);
    AssetBundleLoad::SetAppID(3);
    EXPECT_EQ(AssetBundleLoad::GameID, 7);
    EXPECT_EQ(AssetBundleLoad::AppID, 3);
}
