/*
 * Builds and edits the node tree: creation, lookup, re-parenting, sibling order, component
 * attachment and active state. The owning pointer of a node sits in its parent's children_ or, for
 * a root, in its scene's roots_, so a move takes it out through DetachFromOwner, pushes it into
 * the new list and then refreshes scene_ for the subtree. Later changes of activity go through
 * UpdateActiveInHierarchy, which caches the combined flag and wakes, enables or disables
 * components from the top down. Component steps run in the middle of that walk and may change the
 * same node, so the flags are read again after them.
 */
#include "engine/Node.h"

#include <algorithm>

#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"

namespace engine {

Node::Node(std::string name, int) : Object(std::move(name)) {}
Node::~Node() = default;

Node* Node::Create(std::string name, Node* parent) {
    auto node = std::make_shared<Node>(std::move(name), 0);
    Node* raw = node.get();
    auto t = std::make_shared<Transform>();
    raw->transform_ = t.get();
    t->node_ = raw;
    // The transform goes in first because SwapTransform later replaces slot 0 without looking for
    // it.
    raw->components_.push_back(std::move(t));
    if (parent) {
        raw->parent_ = parent;
        raw->scene_ = parent->scene_;
        parent->children_.push_back(std::move(node));
        raw->activeInHierarchy_ = parent->activeInHierarchy_ && raw->activeSelf_;
    } else {
        Scene& s = Runtime::Get().ActiveScene();
        raw->scene_ = &s;
        s.roots_.push_back(std::move(node));
        raw->activeInHierarchy_ = raw->activeSelf_;
    }
    // The transform gets no wake or enable step: it counts as awoken from the start, and
    // UpdateActiveInHierarchy passes over it.
    raw->transform_->awoken_ = true;
    raw->transform_->live_ = false;
    return raw;
}

namespace {
Node* FindActiveByName(Node* n, std::string_view name) {
    // An inactive node ends the search for its whole subtree, since nothing below it can be active
    // in the hierarchy.
    if (!n->activeInHierarchy() || n->IsDestroyed()) return nullptr;
    if (n->GetName() == name) return n;
    for (auto& ch : n->Children())
        if (Node* f = FindActiveByName(ch.get(), name)) return f;
    return nullptr;
}
} // namespace

Node* Node::Find(std::string_view nameOrPath) {
    Runtime& rt = Runtime::Get();
    Scene* scenes[] = {&rt.ActiveScene(), &rt.KeptScene()};
    auto slash = nameOrPath.find('/');
    for (Scene* s : scenes) {
        for (auto& root : s->Roots()) {
            if (slash == std::string_view::npos) {
                if (Node* f = FindActiveByName(root.get(), nameOrPath)) return f;
            } else {
                std::string_view first = nameOrPath.substr(0, slash);
                // A leading slash leaves the first segment empty, so the name is taken from behind
                // it: in "/a/b" the next slash is at 2, and substr(1, 1) gives "a".
                if (first.empty()) first = nameOrPath.substr(1, nameOrPath.find('/', 1) - 1);
                if (root->GetName() == first && root->activeInHierarchy()) {
                    auto rest = nameOrPath.substr(nameOrPath.find('/', nameOrPath[0] == '/' ? 1 : 0) + 1);
                    if (Node* f = root->FindChild(rest); f && f->activeInHierarchy()) return f;
                }
            }
        }
    }
    return nullptr;
}

void Node::Attach(std::shared_ptr<Component> component) {
    if (IsDestroyed()) throw HostError("cannot add a component to destroyed node " + GetName());
    Component* c = component.get();
    c->node_ = this;
    components_.push_back(std::move(component));
    // On an inactive node the component is only stored; it wakes when UpdateActiveInHierarchy
    // turns the node on.
    if (!activeInHierarchy_) return;
    c->RunAwake();
    // The conditions are tested after the wake step, so a component that was disabled or queued
    // for destruction during it, or whose node was switched off, is not enabled.
    if (c->enabled_ && activeInHierarchy_ && !c->pendingDestroy_ && !c->IsDestroyed()) c->RunEnable();
}

void Node::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

void Node::UpdateActiveInHierarchy(bool parentActive) {
    bool now = parentActive && activeSelf_ && !IsDestroyed();
    // An unchanged result ends the walk here. A child whose own flag is off stays off when its
    // parent turns on, and its subtree is not visited.
    if (now == activeInHierarchy_) return;
    // Stored before any component step runs, so a nested SetActive compares against the new state.
    activeInHierarchy_ = now;
    for (size_t i = 0; i < components_.size(); ++i) {
        // Steps may add or remove components, so the loop works by index, reads the size again on
        // each pass and holds a reference to the current one.
        auto keep = components_[i];
        Component* c = keep.get();
        if (c == transform_) continue;
        if (now) {
            // A step has switched the node off again; the nested call did the disabling, so the
            // remaining components must not be enabled.
            if (!activeInHierarchy_) break;
            c->RunAwake();
            if (c->enabled_ && !c->pendingDestroy_ && activeInHierarchy_) c->RunEnable();
        } else {
            c->StopAllTasks();
            c->RunDisable();
        }
    }
    for (size_t i = 0; i < children_.size(); ++i) {
        auto keep = children_[i];
        // Passes the current flag, not now, because a component step above may have reversed it.
        keep->UpdateActiveInHierarchy(activeInHierarchy_);
    }
}

// Hands the owning pointer to the caller, who must keep it for as long as the node is needed.
// scene_ stays set, and SetParent relies on that to find the scene for a new root.
std::shared_ptr<Node> Node::DetachFromOwner() {
    std::vector<std::shared_ptr<Node>>* list = nullptr;
    if (parent_) list = &parent_->children_;
    else if (scene_) list = &scene_->roots_;
    if (!list) return nullptr;
    // From the back: the newest nodes and whole-scene teardown (last to first) find theirs at once.
    auto rit = std::find_if(list->rbegin(), list->rend(), [this](auto& p) { return p.get() == this; });
    if (rit == list->rend()) return nullptr;
    // The base of a reverse iterator lies one past its element. For index 2, rit.base() is index 3
    // and next(rit).base() is index 2, the one to erase.
    auto it = std::next(rit).base();
    auto self = *it;
    list->erase(it);
    parent_ = nullptr;
    return self;
}

void Node::SetSceneRecursive(Scene* s) {
    scene_ = s;
    for (auto& ch : children_) ch->SetSceneRecursive(s);
}

void Node::SetParent(Node* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // A cycle would leave the parent chain without an end, and Root, Path and IsChildOf would loop
    // forever.
    if (parent && (parent == this || parent->IsChildOf(this))) {
        Log::Error("SetParent: " + GetName() + " cannot become a child of its own descendant");
        return;
    }
    // World values depend on the parent chain, so they are read before it changes.
    Vector3 wp = transform_->position();
    Quaternion wr = transform_->rotation();
    Vector3 ws = transform_->lossyScale();
    auto self = DetachFromOwner();
    if (!self) return;
    if (parent) {
        parent_ = parent;
        parent->children_.push_back(std::move(self));
        SetSceneRecursive(parent->scene_);
    } else {
        Scene* s = scene_ ? scene_ : &Runtime::Get().ActiveScene();
        s->roots_.push_back(std::move(self));
        SetSceneRecursive(s);
    }
    if (worldPositionStays) {
        transform_->SetPosition(wp);
        transform_->SetRotation(wr);
        Vector3 ps = parent ? parent->transform_->lossyScale() : Vector3::One();
        // The local scale is the world scale divided by the parent's: 6 under a parent of 2 gives
        // 3. On an axis where the parent's scale is 0 the world value is used as it is.
        auto div = [](float a, float b) { return b != 0.f ? a / b : a; };
        transform_->SetLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
    }
    UpdateActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
    transform_->Changed();
}

int Node::GetSiblingIndex() const {
    const auto* list = parent_ ? &parent_->children_ : (scene_ ? &scene_->roots_ : nullptr);
    if (!list) return 0;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].get() == this) return int(i);
    return 0;
}

void Node::SetSiblingIndex(int index) {
    auto* list = parent_ ? &parent_->children_ : (scene_ ? &scene_->roots_ : nullptr);
    if (!list) return;
    int cur = GetSiblingIndex();
    auto self = (*list)[size_t(cur)];
    list->erase(list->begin() + cur);
    // The index counts positions after the node was taken out: moving A to 1 in A, B, C leaves B,
    // C and gives B, A, C. Too large an index, as from SetAsLastSibling, means the end.
    size_t at = size_t(std::clamp(index, 0, int(list->size())));
    list->insert(list->begin() + long(at), std::move(self));
    transform_->Changed();
}

Node* Node::FindChild(std::string_view path) const {
    const Node* cur = this;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        std::string_view seg = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Empty segments are skipped, so "/a//b/" finds the same node as "a/b", and an empty path
        // gives this node. Each step follows only the first matching child and does not go back to
        // try another of the same name.
        if (!seg.empty()) {
            const Node* next = nullptr;
            for (auto& ch : cur->children_)
                if (ch->GetName() == seg && !ch->IsDestroyed()) { next = ch.get(); break; }
            if (!next) return nullptr;
            cur = next;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return const_cast<Node*>(cur);
}

Node* Node::FindDescendant(std::string_view name) const {
    for (auto& ch : children_) {
        if (ch->GetName() == name && !ch->IsDestroyed()) return ch.get();
        if (Node* f = ch->FindDescendant(name)) return f;
    }
    return nullptr;
}

bool Node::IsChildOf(const Node* ancestor) const {
    for (const Node* p = parent_; p; p = p->parent_)
        if (p == ancestor) return true;
    return false;
}

Node* Node::Root() {
    Node* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

std::string Node::Path() const {
    std::string p = GetName();
    for (const Node* n = parent_; n; n = n->parent_) p = n->GetName() + "/" + p;
    return p;
}

void Node::KeepAcrossScenes() {
    Node* root = Root();
    Scene& kept = Runtime::Get().KeptScene();
    if (root->scene_ == &kept) return;
    auto self = root->DetachFromOwner();
    if (!self) return;
    kept.roots_.push_back(std::move(self));
    root->SetSceneRecursive(&kept);
}

bool Node::IsKeptAcrossScenes() const { return scene_ && scene_->kept_; }

Component* Node::GetComponentByTypeName(std::string_view typeName) const {
    // Exact type names are tried on all components first, so an exact match wins over a subclass
    // that stands earlier in the list.
    for (auto& c : components_) {
        if (c->TypeName() == typeName) return c.get();
    }
    // A registered base type matches its subclasses too.
    if (auto* probe = ComponentRegistry::Find(typeName); probe && probe->isA) {
        for (auto& c : components_)
            if (probe->isA(*c)) return c.get();
    }
    return nullptr;
}

Component* Node::AddComponentByTypeName(std::string_view typeName) {
    auto* entry = ComponentRegistry::Find(typeName);
    if (!entry) throw HostError("unknown component type " + std::string(typeName));
    return entry->add(*this);
}

void Node::SwapTransform(std::shared_ptr<Transform> t) {
    Transform* old = transform_;
    t->CopyFrom(*old);
    t->node_ = this;
    t->awoken_ = true;
    transform_ = t.get();
    old->MarkDestroyed();  // before the swap below releases it
    components_[0] = std::move(t);
    transform_->Changed();
}

} // namespace engine
