#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/FrameTask.h"
#include "engine/Object.h"

namespace engine {

class Node;
class Transform;
class TemplateContext;

// A behaviour attached to a node. Life steps, as the runtime calls them:
//  - Awake and OnEnable run inside the attach when the node is active in the hierarchy
//    (otherwise when the node first becomes active);
//  - Start runs once, before the component's first Update (in the frame after it was enabled);
//  - Update once per frame, FixedUpdate on every fixed step, while active and enabled;
//  - OnDisable when the component is disabled or its node (or an ancestor) is deactivated;
//  - OnDestroy at the end of the frame in which it (or its node) was destroyed, if it had awoken.
// Frame tasks started on a component stop when its node is deactivated or destroyed.
class Component : public Object {
public:
    Component() = default;
    ~Component() override;
    const char* TypeName() const override { return "Component"; }

    Node* node() const { return node_; }
    Transform& transform() const;
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return live_; }

    // Starts a frame task: its first step runs inside this call.
    TaskHandle StartTask(FrameTask task);
    void StopTask(const TaskHandle& task);
    void StopAllTasks();

    // Calls `fn` after `seconds` of game time unless cancelled or the node is deactivated.
    void Invoke(std::function<void()> fn, float seconds);
    void CancelInvokes();

    // Template fields; `ctx` resolves references to other nodes of the same template.
    virtual void Deserialize(const nlohmann::json& fields, const TemplateContext& ctx) {}
    // Writes the fields Deserialize reads (used to copy live nodes); `root` is the node that
    // paths to other nodes are relative to. Components without fields write nothing.
    virtual void Serialize(nlohmann::json& fields, const Node* root) const {}

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class Node;
    friend class Runtime;
    // The life-step transitions shared by attaching, activation and enabling; each logs an error
    // the step throws and goes on.
    void RunAwake();
    void RunEnable();   // becomes live: registered for per-frame steps, then OnEnable
    void RunDisable();  // leaves the live set, then OnDisable
    Node* node_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool live_ = false;       // OnEnable ran and OnDisable has not
    bool started_ = false;
    bool pendingDestroy_ = false;
    int updateSlot_ = -1;
    std::vector<TaskHandle> invokes_;
};

} // namespace engine
