#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/InstanceManager.h"
#include "luabind/Luabind.h"

// Owner of the one Lua environment of the process: creates it, teaches `require` to find script
// files in the content, preloads the native modules, runs the common entry file, ticks the
// environment's maintenance every 10 s of game time and turns the back key into a script event.
class LuaManager : public Zentrik::Game::BaseMonoInstance<LuaManager> {
public:
    static constexpr const char* kClassName = "LuaManager";
    // The common entry chunk run when the environment is made.
    static constexpr const char* kCommonEntryChunk = "require'Zentrik/GameResources/LuaFile/LuaCommon/LuaCommon'";
    // The chunk the back key runs.
    static constexpr const char* kApplicationExitChunk =
        "LuaEventMgr.TriggerEventToLastOneTarget(LuaEventType.APPLICATION_EXIT)";

    // Binds every script-visible host class into a new environment (set once at start by
    // InstallLuaHost(), src/lua/LuaExports.cpp). It runs before the content loader is added, so
    // loaders it adds are consulted first.
    static inline std::function<void(luabind::State&)> ExportRegistrar;
    // Another source of script files, asked before the content by DoFile and by the loader (the
    // console's script folder); none: the content only.
    static inline std::function<std::optional<std::string>(const std::string& name)> ExtraSource;
    // Runs the common entry chunk in the creation step (the console turns it off when the
    // content has no entry file).
    static inline bool RunCommonEntry = true;

    // The source of script `name`: ExtraSource first, then AssetBundleLoad.LoadLuaFile; empty when
    // neither holds it.
    static std::string LoadScript(const std::string& name);
    // Reads the text with AssetBundleLoad.LoadLuaFile and runs it with chunk name `fileName`.
    // A script the content does not hold is an error (LuaError).
    std::vector<luabind::LuaRef> DoFile(const std::string& fileName);
    std::vector<luabind::LuaRef> DoString(const std::string& str, const std::string& tag);
    luabind::LuaTable NewLuaTable();
    // The global `funcName` converted to T (no dotted paths).
    template <class T>
    T GetLuaValue(const std::string& funcName) {
        return Env().Get<T>(funcName.c_str());
    }
    // Raises a script event: calls LuaEventMgr.TriggerEvent as a plain function with the number
    // of LuaEventType[eventName] first and `data` after it.
    void TriggerEvent(const std::string& eventName, const std::vector<luabind::Any>& data = {});
    // Disposes the environment; the manager stays. Called while Lua code runs (from a script),
    // the environment is closed as soon as no Lua code is running any more.
    void Close();
    // Destroys the manager's node and clears the instance, so the next read of Instance builds
    // a fresh manager with a fresh environment. The old environment stays open (components made
    // with it keep working) for the rest of the run.
    void DisPoseSelf();
    void CleanUpData() override {}
    // The custom loader: the source of module `filename`, or none (logged) when the content
    // does not hold it.
    static std::optional<std::string> LoadLuaFileCallback(const std::string& filename);

    // The environment (LuaError when it was closed).
    luabind::State& Env();
    bool HasEnv() const { return mLuaEnv && mLuaEnv->IsOpen(); }
    float PreGCTime() const { return mPreGCTime; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    // True while a Lua function runs on the environment's main thread.
    bool LuaRunning() const;
    void CloseNowOrLater();
    bool mClosePending = false;
    std::shared_ptr<luabind::State> mLuaEnv;
    float mPreGCTime = 0;
    static constexpr float mGCInterval = 10.0f;
};
