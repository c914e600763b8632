#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace engine {

class Component;
class Transform;
class Scene;

// A node of the scene graph: name, active flag, transform (always its first component), ordered
// children and components. Nodes are owned by their parent or, at the root, by their scene.
// Create nodes with Node::Create; destroy them with engine::Destroy (takes effect at frame end).
class Node : public Object {
public:
    // A new active node under `parent`, or at the root of the active scene when parent is null.
    static Node* Create(std::string name, Node* parent = nullptr);
    // The first active node named `name` in any scene ("a/b" paths walk down from a root).
    static Node* Find(std::string_view nameOrPath);

    Node(std::string name, int tag);
    ~Node() override;
    const char* TypeName() const override { return "SceneNode"; }

    // Active flags.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    // Hierarchy.
    Node* GetParent() const { return parent_; }
    // Re-parents the node; null moves it to the root of its scene. With worldPositionStays the
    // world position, rotation and scale are kept.
    void SetParent(Node* parent, bool worldPositionStays = true);
    size_t ChildCount() const { return children_.size(); }
    Node* GetChild(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
    const std::vector<std::shared_ptr<Node>>& Children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    // A descendant by relative path "a/b/c" (direct children at each step, inactive ones too).
    Node* FindChild(std::string_view path) const;
    // The first descendant with this name, depth first, inactive ones too.
    Node* FindDescendant(std::string_view name) const;
    bool IsChildOf(const Node* ancestor) const;
    Node* Root();
    Scene* GetScene() const { return scene_; }
    // Path from the scene root, names joined by "/".
    std::string Path() const;

    int layer = 0;
    std::string tag = "Untagged";

    // Kept across scene changes (moves the node's root to the kept scene).
    void KeepAcrossScenes();
    bool IsKeptAcrossScenes() const;

    // Components.
    Transform& transform() const { return *transform_; }
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy_)
            if (auto* t = GetComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Node* n = this; n; n = n->parent_)
            if (auto* t = n->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    T* GetOrAddComponent() {
        if (auto* t = GetComponent<T>()) return t;
        return AddComponent<T>();
    }
    // By the type name a component registered under (see ComponentRegistry).
    Component* GetComponentByTypeName(std::string_view typeName) const;
    Component* AddComponentByTypeName(std::string_view typeName);
    const std::vector<std::shared_ptr<Component>>& Components() const { return components_; }

    // Replaces the transform by a subclass (for example the UI rectangle transform), keeping
    // its local position, rotation and scale. Returns the new transform.
    template <class T>
    T* ReplaceTransform() {
        auto t = std::make_shared<T>();
        T* raw = t.get();
        SwapTransform(std::move(t));
        return raw;
    }

    // Internal: scene-graph plumbing used by the runtime.
    void Attach(std::shared_ptr<Component> component);
    bool IsPendingDestroy() const { return pendingDestroy_; }

private:
    friend class Runtime;
    friend class Component;
    friend class Scene;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (includeInactive || activeInHierarchy_)
            for (auto& c : components_)
                if (auto* t = dynamic_cast<T*>(c.get()); t) out.push_back(t);
        for (auto& ch : children_) ch->template CollectInChildren<T>(out, includeInactive);
    }
    void SwapTransform(std::shared_ptr<Transform> t);
    void UpdateActiveInHierarchy(bool parentActive);
    std::shared_ptr<Node> DetachFromOwner();
    void SetSceneRecursive(Scene* s);

    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool pendingDestroy_ = false;
    Node* parent_ = nullptr;
    Scene* scene_ = nullptr;
    Transform* transform_ = nullptr;
    std::vector<std::shared_ptr<Node>> children_;
    std::vector<std::shared_ptr<Component>> components_;
};

// A scene: a name and its root nodes. The runtime holds the active scene and the scene of nodes
// kept across scene changes.
class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    const std::vector<std::shared_ptr<Node>>& Roots() const { return roots_; }
    bool IsKeptScene() const { return kept_; }

private:
    friend class Node;
    friend class Runtime;
    std::string name_;
    std::vector<std::shared_ptr<Node>> roots_;
    bool kept_ = false;
};

// Destroys a node (with its subtree) or a component at the end of the current frame.
void Destroy(Object* object);
// Destroys at once, running the disable and destruction steps now (tests, tools, shutdown).
void DestroyImmediate(Object* object);

} // namespace engine
