/*
 * Keeps the list of services that can be cleaned together, and makes the update library's host
 * node. The list holds weak references, so it does not keep a service alive.
 */
#include "core/InstanceManager.h"

#include <algorithm>

#include "engine/Log.h"

namespace Zentrik::Game {

InstanceManager& InstanceManager::Instance() {
    static InstanceManager* manager = new InstanceManager();
    return *manager;
}

void InstanceManager::AddInstance(const std::shared_ptr<InstanceInterFace>& service, const engine::Object* object) {
    if (!service) return;
    InstanceInterFace* addr = service.get();
    // The address alone does not identify a service: a new one may be allocated where a dead one
    // was, so only a live entry counts as a duplicate.
    bool present = std::any_of(mInstanceGroup.begin(), mInstanceGroup.end(),
                               [&](const Entry& e) { return e.address == addr && e.Alive(); });
    if (present) return;
    mInstanceGroup.push_back(Entry{service, object, addr});
}

void InstanceManager::CleanUpAllInstanceData() {
    // Walks a copy, since CleanUpData may create another singleton and so append to the list. One
    // added that way is not cleaned in this pass.
    auto entries = mInstanceGroup;
    for (auto& e : entries) {
        if (!e.Alive()) continue;
        if (auto s = e.service.lock()) s->CleanUpData();
    }
}

} // namespace Zentrik::Game

namespace Bundle {

engine::Ref<MonoInstance> MonoInstance::instance;

MonoInstance* MonoInstance::Instance() {
    if (!instance.get()) {
        engine::Node* n = engine::Node::Create("MonoInstance");
        instance = engine::Ref<MonoInstance>(n->AddComponent<MonoInstance>());
    }
    return instance.get();
}

void MonoInstance::Awake() { node()->KeepAcrossScenes(); }

void MonoInstance::OnDestroy() {
    if (instance.Address() == this) instance.Reset();
}

} // namespace Bundle
