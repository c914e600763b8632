#pragma once
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Object.h"

namespace Zentrik::Game {

// A service that can be told to drop its data.
class InstanceInterFace {
public:
    virtual ~InstanceInterFace() = default;
    virtual void CleanUpData() = 0;
};

// The one registry of singleton services, in registration order, without duplicates.
class InstanceManager {
public:
    struct Entry {
        std::weak_ptr<InstanceInterFace> service;
        const engine::Object* object = nullptr;  // set for services that are engine objects
        InstanceInterFace* address = nullptr;    // identity, also after the service is gone
        bool Alive() const { return !service.expired() && !(object && object->IsDestroyed()); }
    };

    static InstanceManager& Instance();

    // Appends the service unless the list already holds it.
    void AddInstance(const std::shared_ptr<InstanceInterFace>& service, const engine::Object* object = nullptr);
    // Calls CleanUpData on every registered service, first registered first. Services that have
    // been destroyed are skipped: there is no object left to clean.
    void CleanUpAllInstanceData();

    const std::vector<Entry>& Entries() const { return mInstanceGroup; }

private:
    InstanceManager() = default;
    std::vector<Entry> mInstanceGroup;
};

// Base of plain singleton services. T needs a parameterless constructor.
//   class ScenesLoadManager : public BaseInstance<ScenesLoadManager> { ... };
//   ScenesLoadManager::Instance().Load(...);
// Construction registers the service; InitInstance runs once the object is fully built.
template <class T>
class BaseInstance : public InstanceInterFace {
public:
    static T& Instance() {
        if (!instance) {
            auto made = std::shared_ptr<T>(new T());
            instance = made;
            InstanceManager::Instance().AddInstance(made);
            static_cast<BaseInstance&>(*made).InitInstance();
        }
        return *instance;
    }
    static bool HasInstance() { return instance != nullptr; }

protected:
    BaseInstance() = default;
    virtual void InitInstance() {}

private:
    static inline std::shared_ptr<T> instance;
};

// Base of singleton services that are node components kept across scene changes. T names its
// node with `static constexpr const char* kClassName`. Overrides of Awake call this Awake first.
//   class GameTimer : public BaseMonoInstance<GameTimer> {
//     public: static constexpr const char* kClassName = "GameTimer"; ... };
template <class T>
class BaseMonoInstance : public engine::Component, public InstanceInterFace {
public:
    // The instance; a new node with a new T is made when there is none or it was destroyed.
    static T* Instance() {
        if (!instance.get()) {
            engine::Node* n = engine::Node::Create(T::kClassName);
            T* made = n->AddComponent<T>();
            if (!instance.get()) instance = engine::Ref<T>(made);  // the node was created inactive
        }
        return instance.get();
    }
    // The current instance without making one (none when there is none).
    static T* Existing() { return instance.get(); }
    const char* TypeName() const override { return T::kClassName; }

protected:
    void Awake() override {
        instance = engine::Ref<T>(static_cast<T*>(this));
        this->node()->KeepAcrossScenes();
        auto self = std::shared_ptr<InstanceInterFace>(this->shared_from_this(), static_cast<InstanceInterFace*>(this));
        InstanceManager::Instance().AddInstance(self, this);
    }
    static void ClearInstance() { instance.Reset(); }

private:
    static inline engine::Ref<T> instance;
};

} // namespace Zentrik::Game

namespace Bundle {

// The update library's host node: plain objects run their frame tasks on it, so the tasks
// survive scene changes. Not registered with InstanceManager.
class MonoInstance : public engine::Component {
public:
    static MonoInstance* Instance();
    const char* TypeName() const override { return "MonoInstance"; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static engine::Ref<MonoInstance> instance;
};

} // namespace Bundle
