#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/Template.h"

namespace engine::ui::fields {

// The path of `n` relative to `root` ("" for the root itself), or nullopt when it is not inside.
inline std::optional<std::string> RelativePath(const Node* root, const Node* n) {
    if (!root || !n) return std::nullopt;
    std::string path;
    for (; n && n != root; n = n->GetParent()) path = path.empty() ? n->GetName() : n->GetName() + "/" + path;
    if (n != root) return std::nullopt;
    return path;
}

// A component of type T on the node a template field names by path, or null.
template <class T>
T* ComponentAt(const nlohmann::json& f, const char* key, const TemplateContext& ctx) {
    auto it = f.find(key);
    if (it == f.end() || !it->is_string()) return nullptr;
    Node* n = ctx.FindNode(it->get<std::string>());
    return n ? n->GetComponent<T>() : nullptr;
}

// Writes the path of a referenced component's node when it lies inside `root`.
inline void WriteRef(nlohmann::json& f, const char* key, const Component* c, const Node* root) {
    if (!c) return;
    if (auto p = RelativePath(root, c->node())) f[key] = *p;
}

} // namespace engine::ui::fields
