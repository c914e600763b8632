#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <cstdint>

#include "engine/Component.h"
#include "engine/FrameTask.h"
#include "luabind/Luabind.h"

namespace engine {
class Node;
class Transform;
}

// Script-table components. The script file returns a table (the module); its functions "Awake",
// "OnEnable", "Start", ("Update"), "OnDisable" and "OnDestroy" are looked up once, when the file
// runs, and called from the matching life steps. A missing function is never called.

// Forwards a node's creation, enable, first-frame, disable and destruction steps to its module.
class LuaComponent : public engine::Component {
public:
    const char* TypeName() const override { return "LuaComponent"; }

    // The script file: a module name as `require` takes it. May be set in a template.
    std::string LuaFilePath;
    // Not used by LuaComponent itself.
    std::optional<std::map<uint64_t, luabind::LuaFunction>> mButtons;

    const luabind::LuaTable& LuaModule() const { return mLuaModule; }
    engine::Node* Go() const { return mGo.get(); }
    bool HasRun() const { return IsRun; }

    // Runs `luaFile` once per component (later calls, and an empty name, do nothing) and binds
    // the module's functions. A Lua error goes to the caller.
    virtual void RunLuaFile(const std::string& luaFile);

    // The module of the first LuaComponent on `go`; none when it has none.
    static luabind::LuaTable GetLuaComponent(engine::Node* go);
    // Attaches a new LuaComponent (even when there is one), runs `luaFile` there and returns
    // its module. "OnEnable" is not called for this first enabling.
    static luabind::LuaTable AddLuaComponent(engine::Node* go, const std::string& luaFile);
    static luabind::LuaTable AddLuaComponent(engine::Transform* tran, const std::string& luaFile);
    // On the node at `childPath` below `tran`; a path that finds no child is an error.
    static luabind::LuaTable AddLuaComponent(engine::Transform* tran, const std::string& childPath,
                                             const std::string& luaFile);

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

    luabind::LuaTable mLuaModule;
    luabind::LuaFunction LuaAwakeCall, LuaOnEnable, LuaStartCall, LuaOnDisable, LuaOnDestroyCall;
    engine::Ref<engine::Node> mGo;
    bool IsRun = false;
};

// The same for scripts with a per-frame step, and buttons bound to script functions.
class LuaComponentWithUpdate : public engine::Component {
public:
    const char* TypeName() const override { return "LuaComponentWithUpdate"; }

    std::string LuaFilePath;
    // Buttons bound by AddClick, by node id (made on first use).
    std::optional<std::map<uint64_t, luabind::LuaFunction>> mButtons;

    const luabind::LuaTable& LuaModule() const { return mLuaModule; }
    engine::Node* Go() const { return mGo.get(); }
    bool HasRun() const { return IsRun; }

    void RunLuaFile(const std::string& luaFile);
    // Binds the button on `go` to `luafunc`: each click calls luafunc(go). Nothing happens for
    // none or for a node bound before (the first function stays); bindings are never removed.
    // A node without a button is an error.
    void AddClick(engine::Node* go, luabind::LuaFunction luafunc);

    static luabind::LuaTable GetLuaComponent(engine::Node* go);
    static luabind::LuaTable AddLuaComponent(engine::Node* go, const std::string& luaFile);
    static luabind::LuaTable AddLuaComponent(engine::Transform* tran, const std::string& luaFile);
    static luabind::LuaTable AddLuaComponent(engine::Transform* tran, const std::string& childPath,
                                             const std::string& luaFile);

    void Deserialize(const nlohmann::json& fields, const engine::TemplateContext& ctx) override;
    void Serialize(nlohmann::json& fields, const engine::Node* root) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    luabind::LuaTable mLuaModule;
    luabind::LuaFunction LuaAwakeCall, LuaOnEnable, LuaOnDisable, LuaStartCall, LuaUpdateCall, LuaOnDestroyCall;
    engine::Ref<engine::Node> mGo;
    bool IsRun = false;
};

// A host routine that scripts pass around (for example the result of CoBody): each start makes
// a new frame task.
class TaskRoutine {
public:
    explicit TaskRoutine(std::function<engine::FrameTask()> make) : make_(std::move(make)) {}
    engine::FrameTask Start() const { return make_(); }

private:
    std::function<engine::FrameTask()> make_;
};

// What a script may wait for: the next frame, game or real seconds, the end of the frame, a
// condition, or a host routine.
class YieldInstruction {
public:
    enum class Kind { NextFrame, Seconds, RealSeconds, EndOfFrame, Until, Routine };
    YieldInstruction() = default;
    static YieldInstruction Seconds(float s) { return YieldInstruction(Kind::Seconds, s); }
    static YieldInstruction RealSeconds(float s) { return YieldInstruction(Kind::RealSeconds, s); }
    static YieldInstruction EndOfFrame() { return YieldInstruction(Kind::EndOfFrame, 0); }
    static YieldInstruction Until(std::function<bool()> done);
    static YieldInstruction Routine(std::shared_ptr<const TaskRoutine> routine);

    Kind kind() const { return kind_; }
    float seconds() const { return seconds_; }
    const std::function<bool()>& until() const { return until_; }
    const std::shared_ptr<const TaskRoutine>& routine() const { return routine_; }

private:
    YieldInstruction(Kind k, float s) : kind_(k), seconds_(s) {}
    Kind kind_ = Kind::NextFrame;
    float seconds_ = 0;
    std::function<bool()> until_;
    std::shared_ptr<const TaskRoutine> routine_;
};

// Lets scripts wait for something and then be called back.
class LuaCoroutineComponent : public engine::Component {
public:
    const char* TypeName() const override { return "LuaCoroutineComponent"; }

    // The shared instance, on a node "coroutineObj" kept across scene changes (made on first use).
    static LuaCoroutineComponent* coroutineObj();
    // Waits for `to_yield`, then calls `callback` once and drops it. On the component of `go`
    // (attached when missing) when given, else on the shared one; the callback never comes when
    // that node is deactivated or destroyed first.
    static void YieldAndCallback(const YieldInstruction& to_yield, std::function<void()> callback, engine::Node* go);
    // The frame task of YieldAndCallback.
    static engine::FrameTask CoBody(YieldInstruction to_yield, std::function<void()> callback);

protected:
    void OnDestroy() override;

private:
    static inline engine::Ref<LuaCoroutineComponent> shared_;
};

// Registers LuaComponent and LuaComponentWithUpdate with the engine's component registry, so
// templates can name them (with their "LuaFilePath" field). Idempotent.
void RegisterLuaComponents();
