#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Asset.h"

namespace engine {

class Node;
class NodeTemplate;

// Resolves references between nodes of one template while its components read their fields:
// a path "" is the template's root, "A/B" a descendant of it.
class TemplateContext {
public:
    explicit TemplateContext(Node* root) : root_(root) {}
    Node* root() const { return root_; }
    Node* FindNode(std::string_view path) const;

private:
    Node* root_;
};

// Builds the node tree of a template under `parent` (or at the scene root). Components are attached
// while the tree is inactive and read their fields first; then the root takes its own active flag,
// so creation and enable steps see fully configured nodes. Unknown component types are logged and
// skipped. Throws HostError on a document that is not a node.
Node* Instantiate(const nlohmann::json& nodeDoc, Node* parent = nullptr);
Node* Instantiate(const NodeTemplate& tmpl, Node* parent = nullptr);
// The template document of a live node tree: each component writes its fields through its
// Serialize override (references to nodes as paths relative to `node`).
nlohmann::json ToTemplate(const Node& node);
// A copy of a live node tree, made through its template document.
Node* Clone(const Node& original, Node* parent = nullptr);

} // namespace engine
