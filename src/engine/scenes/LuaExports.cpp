// Script-visible names of scene loading: SceneLoader and AsyncOperation. See docs/lua-api.md.
#include "engine/LuaExports.h"

#include <memory>
#include <string>

#include "engine/HostError.h"
#include "engine/scenes/SceneLoader.h"
#include "luabind/Luabind.h"

using namespace engine;

namespace {

// op:OnCompleted(function(op) ... end): called once when the load is done (at once if it is).
// The callback holds the operation weakly, so an operation nobody else keeps is not kept alive
// by its own callback.
void OpOnCompleted(std::shared_ptr<AsyncOperation> op, luabind::LuaFunction fn) {
    if (!op) throw HostError("OnCompleted: no operation");
    if (fn.IsNil()) throw HostError("OnCompleted: a function is required");
    std::weak_ptr<AsyncOperation> weak = op;
    op->OnCompleted([weak, fn = std::move(fn)](AsyncOperation&) {
        if (auto p = weak.lock()) fn.Call<void>(p);
    });
}
int AddLoadedListener(luabind::LuaFunction fn) {
    if (fn.IsNil()) throw HostError("AddSceneLoadedListener: a function is required");
    return SceneLoader::AddSceneLoadedListener([fn = std::move(fn)](const std::string& name) { fn.Call<void>(name); });
}

} // namespace

void engine::RegisterEngineScenesLua(luabind::State& lua) {
    lua.Bind<AsyncOperation>("AsyncOperation")
        .ReadOnly<&AsyncOperation::progress>("progress")
        .ReadOnly<&AsyncOperation::isDone>("isDone")
        .Property<&AsyncOperation::allowSceneActivation, &AsyncOperation::SetAllowSceneActivation>(
            "allowSceneActivation")
        .Property<&AsyncOperation::priority>("priority")
        .ReadOnly<&AsyncOperation::sceneName>("sceneName")
        .Method<&OpOnCompleted>("OnCompleted");
    lua.Bind<SceneLoader>("SceneLoader")
        .Static<&SceneLoader::LoadSceneAsync>("LoadSceneAsync")
        .Static<&SceneLoader::LoadScene>("LoadScene")
        .Static<&SceneLoader::ActiveSceneName>("GetActiveSceneName")
        .StaticProperty<&SceneLoader::ActiveSceneName>("activeSceneName")
        .Static<&AddLoadedListener>("AddSceneLoadedListener")
        .Static<&SceneLoader::RemoveSceneLoadedListener>("RemoveSceneLoadedListener");
}
