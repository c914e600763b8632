#include "lua/LuaManager.h"

#include "bundles/AssetBundleLoad.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "lua/modules/LuaModules.h"

namespace {
// Environments given up by DisPoseSelf: still referenced by the components and callbacks made
// with them, so they stay open until the process ends.
std::vector<std::shared_ptr<luabind::State>>& RetiredEnvironments() {
    static auto* list = new std::vector<std::shared_ptr<luabind::State>>();
    return *list;
}
} // namespace

void LuaManager::Awake() {
    engine::Log::Info("LuaManagerAwake");
    BaseMonoInstance::Awake();
    mLuaEnv = std::make_shared<luabind::State>();
    luabind::State& env = *mLuaEnv;
    // Scripts come from the content only: no search of the file system for Lua or native
    // modules outside the loader below.
    env.DoString("package.path = '' package.cpath = ''", "=(host)");
    // The host types are part of the environment: bound before anything can run in it.
    if (ExportRegistrar) ExportRegistrar(env);
    else engine::Log::Warning("LuaManager: no host types registered (InstallLuaHost was not called)");
    env.AddLoader([](std::string& moduleName) { return LoadLuaFileCallback(moduleName); });
    for (const auto& m : luamodules::kNativeModules) env.AddBuiltinModule(m.name, m.open);
    if (RunCommonEntry) env.DoString(kCommonEntryChunk, "");
}

bool LuaManager::LuaRunning() const { return mLuaEnv && mLuaEnv->IsOpen() && mLuaEnv->IsRunning(); }

void LuaManager::CloseNowOrLater() {
    // Closing the state under a running Lua function would pull the stack from under it.
    if (LuaRunning()) {
        mClosePending = true;
        return;
    }
    mClosePending = false;
    mLuaEnv->Close();
}

void LuaManager::OnDestroy() {
    // Destroyed while its Lua code runs (a script destroyed the manager's node): keep the state
    // until the end of the run rather than close it under the running code.
    if (mLuaEnv && LuaRunning()) RetiredEnvironments().push_back(mLuaEnv);
}

void LuaManager::Update() {
    if (mClosePending && mLuaEnv) CloseNowOrLater();
    if (!HasEnv()) return;
    auto& rt = engine::Runtime::Get();
    if (rt.input.GetKeyDown(engine::KeyCode::Escape)) DoString(kApplicationExitChunk, "");
    float now = float(rt.time.time);
    if (now - mPreGCTime > mGCInterval) {
        mLuaEnv->Tick();
        for (auto& old : RetiredEnvironments())
            if (old->IsOpen()) old->Tick();
        mPreGCTime = now;
    }
}

luabind::State& LuaManager::Env() {
    if (!HasEnv()) throw luabind::LuaError("the Lua environment is closed");
    return *mLuaEnv;
}

std::string LuaManager::LoadScript(const std::string& name) {
    if (ExtraSource)
        if (auto text = ExtraSource(name); text && !text->empty()) return std::move(*text);
    return Bundle::AssetBundleLoad::LoadLuaFile(name);
}

std::vector<luabind::LuaRef> LuaManager::DoFile(const std::string& fileName) {
    std::string text = LoadScript(fileName);
    if (text.empty()) throw luabind::LuaError("Lua文件不存在：" + fileName);
    return Env().DoString(text, fileName);
}

std::vector<luabind::LuaRef> LuaManager::DoString(const std::string& str, const std::string& tag) {
    return Env().DoString(str, tag);
}

luabind::LuaTable LuaManager::NewLuaTable() { return Env().NewTable(); }

void LuaManager::TriggerEvent(const std::string& eventName, const std::vector<luabind::Any>& data) {
    luabind::State& env = Env();
    luabind::LuaRef trigger = env.GetPath("LuaEventMgr.TriggerEvent");
    if (!trigger.IsFunction()) throw luabind::LuaError("LuaEventMgr.TriggerEvent is not a function");
    luabind::LuaRef id = env.GetPath("LuaEventType." + eventName);
    if (id.IsNil()) throw luabind::LuaError("LuaEventType." + eventName + " is not defined");
    std::vector<luabind::Any> args;
    args.reserve(data.size() + 1);
    args.emplace_back(id);
    args.insert(args.end(), data.begin(), data.end());
    trigger.AsFunction().CallArray(args);
}

void LuaManager::Close() {
    if (mLuaEnv && mLuaEnv->IsOpen()) CloseNowOrLater();
}

void LuaManager::DisPoseSelf() {
    if (mLuaEnv) RetiredEnvironments().push_back(mLuaEnv);
    engine::Destroy(node());
    ClearInstance();
}

std::optional<std::string> LuaManager::LoadLuaFileCallback(const std::string& filename) {
    std::string text = LoadScript(filename);
    if (!text.empty()) return text;
    engine::Log::Error("Lua文件不存在：" + filename);
    return std::nullopt;
}
