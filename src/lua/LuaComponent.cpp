/*
 * Runs a Lua file for a node and forwards the node's life steps to functions of the table the file
 * returns. The path comes either from template fields, read by Deserialize and used by Awake, or
 * from AddLuaComponent, which attaches a component and runs the file itself. Both ways end in
 * RunLuaFile, which binds the functions, so a life step that comes before it finds nothing to
 * call. The last part turns a description of a wait into a frame task ending in one callback,
 * hosted by a given node or by a shared one that outlives scene changes.
 */
#include "lua/LuaComponent.h"

#include <nlohmann/json.hpp>

#include "engine/ComponentRegistry.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Transform.h"
#include "engine/ui/Selectable.h"
#include "lua/LuaManager.h"

namespace {

// Runs the file and returns its module; none (after logging) when the file returned nothing.
// A first result that is not a table gives a module of none and a host error, as the lookups
// that follow cannot work.
std::optional<luabind::LuaTable> RunModule(const std::string& luaFile, const std::string& pathForLog) {
    std::vector<luabind::LuaRef> results = LuaManager::Instance()->DoFile(luaFile);
    if (results.empty()) {
        engine::Log::Error("Lua脚本没有返回Table对象：" + pathForLog);
        return std::nullopt;
    }
    // Only the first result counts; further values returned by the file are ignored. An empty
    // result list has already left above, so front() is valid here.
    if (!results.front().IsTable())
        throw engine::HostError("Lua script " + luaFile + " returned a " +
                                (results.front().IsNil() ? std::string("nil") : std::string("non-table value")) +
                                " instead of its module table");
    return results.front().AsTable();
}

// The life steps test the result with `if` before calling it, so a name the module lacks has to
// come back as an empty function.
luabind::LuaFunction Lookup(const luabind::LuaTable& module, const char* name) {
    return module.Get<luabind::LuaFunction>(name);
}

// Turns a missing transform or child into a host error that names the path, instead of handing a
// null node on to Attach.
engine::Node* NodeAt(engine::Transform* tran, const std::string& childPath) {
    if (!tran) throw engine::HostError("AddLuaComponent: no transform given");
    engine::Transform* child = tran->Find(childPath);
    if (!child) throw engine::HostError("AddLuaComponent: no child \"" + childPath + "\" below " + tran->node()->GetName());
    return child->node();
}

engine::Node* NodeOf(engine::Transform* tran) {
    if (!tran) throw engine::HostError("AddLuaComponent: no transform given");
    return tran->node();
}

// AddComponent comes before the path is set, so an Awake that runs inside it sees an empty
// LuaFilePath and does nothing, and an OnEnable there has no function to call. The explicit
// RunLuaFile then does the work. When the script fails, the error passes through and the component
// stays on the node.
template <class C>
luabind::LuaTable Attach(engine::Node* go, const std::string& luaFile) {
    if (!go) throw engine::HostError("AddLuaComponent: no node given");
    C* c = go->AddComponent<C>();
    c->LuaFilePath = luaFile;
    c->RunLuaFile(luaFile);
    return c->LuaModule();
}

// Gives an empty table in three cases: no node, no such component on it, or a component whose file
// has not produced a module.
template <class C>
luabind::LuaTable FirstModule(engine::Node* go) {
    if (!go) return {};
    C* c = go->GetComponent<C>();
    return c ? c->LuaModule() : luabind::LuaTable();
}

} // namespace

// ---- LuaComponent ---------------------------------------------------------------------------

void LuaComponent::RunLuaFile(const std::string& luaFile) {
    if (luaFile.empty() || IsRun) return;
    // Set before the file runs, so a script that reaches this component again while loading cannot
    // start a second run. It also means that a file which fails or returns nothing is not tried
    // again.
    IsRun = true;
    std::optional<luabind::LuaTable> module = RunModule(luaFile, LuaFilePath);
    if (!module) return;
    // The module, the node and all functions are stored before the script's "Awake" is called, so
    // that function can already use the component it receives. Functions put into the module table
    // later are not picked up.
    mLuaModule = *module;
    mGo = engine::Ref<engine::Node>(node());
    LuaAwakeCall = Lookup(mLuaModule, "Awake");
    LuaStartCall = Lookup(mLuaModule, "Start");
    LuaOnDestroyCall = Lookup(mLuaModule, "OnDestroy");
    LuaOnEnable = Lookup(mLuaModule, "OnEnable");
    LuaOnDisable = Lookup(mLuaModule, "OnDisable");
    if (LuaAwakeCall) LuaAwakeCall.Call(this);
}

void LuaComponent::Awake() { RunLuaFile(LuaFilePath); }
void LuaComponent::OnEnable() {
    if (LuaOnEnable) LuaOnEnable.Call(this);
}
void LuaComponent::Start() {
    if (LuaStartCall) LuaStartCall.Call(this);
}
// The script's function gets no argument here, while the other steps of this class pass the
// component.
void LuaComponent::OnDisable() {
    if (LuaOnDisable) LuaOnDisable.Call();
}
void LuaComponent::OnDestroy() {
    // The module is dropped first, so LuaModule() is already empty while the script's "OnDestroy"
    // runs. The function itself is kept by the local copy until the call is over.
    mLuaModule = {};
    luabind::LuaFunction onDestroy = LuaOnDestroyCall;
    struct Release {  // the references go even when "OnDestroy" fails
        LuaComponent* c;
        ~Release() { c->LuaAwakeCall = c->LuaOnEnable = c->LuaStartCall = c->LuaOnDisable = c->LuaOnDestroyCall = {}; }
    } release{this};
    if (onDestroy) onDestroy.Call(this);
}

luabind::LuaTable LuaComponent::GetLuaComponent(engine::Node* go) { return FirstModule<LuaComponent>(go); }
luabind::LuaTable LuaComponent::AddLuaComponent(engine::Node* go, const std::string& luaFile) {
    return Attach<LuaComponent>(go, luaFile);
}
luabind::LuaTable LuaComponent::AddLuaComponent(engine::Transform* tran, const std::string& luaFile) {
    return Attach<LuaComponent>(NodeOf(tran), luaFile);
}
luabind::LuaTable LuaComponent::AddLuaComponent(engine::Transform* tran, const std::string& childPath,
                                                const std::string& luaFile) {
    return Attach<LuaComponent>(NodeAt(tran, childPath), luaFile);
}

// A missing field or one that is not a string leaves the path as it was.
void LuaComponent::Deserialize(const nlohmann::json& fields, const engine::TemplateContext&) {
    if (auto it = fields.find("LuaFilePath"); it != fields.end() && it->is_string()) LuaFilePath = it->get<std::string>();
}
// Only the path is saved; the module, the bound functions and IsRun belong to the running
// instance.
void LuaComponent::Serialize(nlohmann::json& fields, const engine::Node*) const { fields["LuaFilePath"] = LuaFilePath; }

// ---- LuaComponentWithUpdate -------------------------------------------------------------------

void LuaComponentWithUpdate::RunLuaFile(const std::string& luaFile) {
    if (luaFile.empty() || IsRun) return;
    // The same rule as in LuaComponent: one attempt per component, whether or not it succeeds.
    IsRun = true;
    std::optional<luabind::LuaTable> module = RunModule(luaFile, LuaFilePath);
    if (!module) return;
    mLuaModule = *module;
    mGo = engine::Ref<engine::Node>(node());
    LuaAwakeCall = Lookup(mLuaModule, "Awake");
    LuaStartCall = Lookup(mLuaModule, "Start");
    LuaUpdateCall = Lookup(mLuaModule, "Update");
    LuaOnDestroyCall = Lookup(mLuaModule, "OnDestroy");
    LuaOnEnable = Lookup(mLuaModule, "OnEnable");
    LuaOnDisable = Lookup(mLuaModule, "OnDisable");
    if (LuaAwakeCall) LuaAwakeCall.Call(this);
}

void LuaComponentWithUpdate::Awake() { RunLuaFile(LuaFilePath); }
// Called without the component, unlike in LuaComponent; a script moved between the two types must
// not rely on the argument.
void LuaComponentWithUpdate::OnEnable() {
    if (LuaOnEnable) LuaOnEnable.Call();
}
void LuaComponentWithUpdate::Start() {
    if (LuaStartCall) LuaStartCall.Call(this);
}
// Runs from the function bound at load time, so a module without "Update" costs one test per
// frame.
void LuaComponentWithUpdate::Update() {
    if (LuaUpdateCall) LuaUpdateCall.Call();
}
void LuaComponentWithUpdate::OnDisable() {
    if (LuaOnDisable) LuaOnDisable.Call();
}
void LuaComponentWithUpdate::OnDestroy() {
    // Same order as in LuaComponent::OnDestroy: module first, then the script's function, then
    // every bound function, even when the call throws.
    mLuaModule = {};
    luabind::LuaFunction onDestroy = LuaOnDestroyCall;
    struct Release {
        LuaComponentWithUpdate* c;
        ~Release() {
            c->LuaAwakeCall = c->LuaOnEnable = c->LuaOnDisable = c->LuaStartCall = c->LuaUpdateCall =
                c->LuaOnDestroyCall = {};
        }
    } release{this};
    if (onDestroy) onDestroy.Call(this);
}

// The map is keyed by instance id and serves as the check for a second binding. It is created even
// when the call then returns early.
void LuaComponentWithUpdate::AddClick(engine::Node* go, luabind::LuaFunction luafunc) {
    if (!mButtons) mButtons.emplace();
    if (!go || !luafunc || mButtons->count(go->InstanceId())) return;
    auto* button = go->GetComponent<engine::ui::Button>();
    if (!button) throw engine::HostError("AddClick: node " + go->GetName() + " has no Button");
    // Recorded only after the button was found, so a call that failed for lack of one can be
    // repeated once the node has it.
    mButtons->emplace(go->InstanceId(), luafunc);
    // The listener keeps a Ref and resolves it at each click, instead of holding the raw pointer.
    // It also has its own copy of luafunc and does not look into mButtons.
    engine::Ref<engine::Node> target(go);
    button->onClick.AddListener([luafunc, target] { luafunc.Call(target.get()); });
}

luabind::LuaTable LuaComponentWithUpdate::GetLuaComponent(engine::Node* go) {
    return FirstModule<LuaComponentWithUpdate>(go);
}
luabind::LuaTable LuaComponentWithUpdate::AddLuaComponent(engine::Node* go, const std::string& luaFile) {
    return Attach<LuaComponentWithUpdate>(go, luaFile);
}
luabind::LuaTable LuaComponentWithUpdate::AddLuaComponent(engine::Transform* tran, const std::string& luaFile) {
    return Attach<LuaComponentWithUpdate>(NodeOf(tran), luaFile);
}
luabind::LuaTable LuaComponentWithUpdate::AddLuaComponent(engine::Transform* tran, const std::string& childPath,
                                                          const std::string& luaFile) {
    return Attach<LuaComponentWithUpdate>(NodeAt(tran, childPath), luaFile);
}

void LuaComponentWithUpdate::Deserialize(const nlohmann::json& fields, const engine::TemplateContext&) {
    if (auto it = fields.find("LuaFilePath"); it != fields.end() && it->is_string()) LuaFilePath = it->get<std::string>();
}
void LuaComponentWithUpdate::Serialize(nlohmann::json& fields, const engine::Node*) const {
    fields["LuaFilePath"] = LuaFilePath;
}

// ---- waits ------------------------------------------------------------------------------------

YieldInstruction YieldInstruction::Until(std::function<bool()> done) {
    YieldInstruction y(Kind::Until, 0);
    y.until_ = std::move(done);
    return y;
}

// A null routine is accepted; CoBody treats it as a wait of one frame.
YieldInstruction YieldInstruction::Routine(std::shared_ptr<const TaskRoutine> routine) {
    YieldInstruction y(Kind::Routine, 0);
    y.routine_ = std::move(routine);
    return y;
}

// ---- LuaCoroutineComponent --------------------------------------------------------------------

LuaCoroutineComponent* LuaCoroutineComponent::coroutineObj() {
    // Tested on every call, so a new node and component are made once the earlier instance is
    // gone.
    if (!shared_.get()) {
        engine::Node* n = engine::Node::Create("coroutineObj");
        n->KeepAcrossScenes();
        shared_ = engine::Ref<LuaCoroutineComponent>(n->AddComponent<LuaCoroutineComponent>());
    }
    return shared_.get();
}

void LuaCoroutineComponent::OnDestroy() {
    // Components attached to other nodes also come through here and must leave the shared
    // reference alone, hence the comparison by address.
    if (shared_.Address() == this) shared_.Reset();
}

// Both parameters are taken by value because the coroutine outlives the call that made it: the
// copies live in its frame, where references would dangle after the first suspension.
engine::FrameTask LuaCoroutineComponent::CoBody(YieldInstruction to_yield, std::function<void()> callback) {
    switch (to_yield.kind()) {
    case YieldInstruction::Kind::NextFrame: co_await engine::NextFrame{}; break;
    case YieldInstruction::Kind::Seconds: co_await engine::WaitSeconds{to_yield.seconds()}; break;
    case YieldInstruction::Kind::RealSeconds: co_await engine::WaitRealSeconds{to_yield.seconds()}; break;
    case YieldInstruction::Kind::EndOfFrame: co_await engine::EndOfFrame{}; break;
    case YieldInstruction::Kind::Until: co_await engine::WaitUntil{to_yield.until()}; break;
    case YieldInstruction::Kind::Routine:
        // Start makes a fresh task for this wait, so one routine can be waited for several times.
        if (to_yield.routine()) co_await to_yield.routine()->Start();
        else co_await engine::NextFrame{};
        break;
    }
    // Moved into a local and cleared before the call, so the coroutine's parameter no longer holds
    // the callback while it runs. An empty callback makes this a plain wait.
    auto once = std::move(callback);
    callback = nullptr;
    if (once) once();
}

void LuaCoroutineComponent::YieldAndCallback(const YieldInstruction& to_yield, std::function<void()> callback,
                                             engine::Node* go) {
    // The task belongs to the chosen component, which decides how long the wait can live.
    LuaCoroutineComponent* host = go ? go->GetOrAddComponent<LuaCoroutineComponent>() : coroutineObj();
    host->StartTask(CoBody(to_yield, std::move(callback)));
}

// Templates refer to components by these strings, so renaming one breaks the templates that use
// it.
void RegisterLuaComponents() {
    engine::ComponentRegistry::Register<LuaComponent>("LuaComponent");
    engine::ComponentRegistry::Register<LuaComponentWithUpdate>("LuaComponentWithUpdate");
    engine::ComponentRegistry::Register<LuaCoroutineComponent>("LuaCoroutineComponent");
}
