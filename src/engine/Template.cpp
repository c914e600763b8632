/*
 * Turns a JSON node document into a live node tree and a live tree back into such a document.
 * Build creates nodes and attaches components while listing the fields still to be read, and
 * Instantiate then deserializes that list in order, at a point where a path to any node of the
 * tree can be resolved. The root stays inactive through both passes and takes its own flag last.
 * ToTemplate runs the other way, and Clone chains the two.
 */
#include "engine/Template.h"

#include "engine/Asset.h"
#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Transform.h"

namespace engine {

Node* TemplateContext::FindNode(std::string_view path) const {
    if (!root_) return nullptr;
    if (path.empty() || path == ".") return root_;
    return root_->FindChild(path);
}

namespace {
// Fields are read after the whole tree exists, so each entry points into the caller's document,
// which must stay alive and unchanged until the list is done.
struct Pending {
    Component* component;
    const nlohmann::json* fields;
    Node* node;
    bool transform;  // the node's transform, looked up again when read (a later component may replace it)
};

// Entries are appended depth first, a node's own components before those of its children.
// Instantiate passes forceInactive for the root; children take their own flag at once because the
// inactive root already holds the tree back.
Node* Build(const nlohmann::json& doc, Node* parent, std::vector<Pending>& pending, bool forceInactive) {
    if (!doc.is_object()) throw HostError("node template: a node must be a JSON object");
    std::string name = doc.value("name", std::string("Node"));
    Node* n = Node::Create(name, parent);
    if (forceInactive) n->SetActive(false);
    else n->SetActive(doc.value("active", true));
    if (auto it = doc.find("layer"); it != doc.end() && it->is_number_integer()) n->layer = it->get<int>();
    if (auto it = doc.find("tag"); it != doc.end() && it->is_string()) n->tag = it->get<std::string>();
    if (auto it = doc.find("components"); it != doc.end()) {
        if (!it->is_array()) throw HostError("node template: \"components\" of " + name + " must be an array");
        for (auto& cdoc : *it) {
            std::string type = cdoc.value("type", std::string());
            Component* c = nullptr;
            if (type == "Transform") {
                c = &n->transform();
            } else {
                auto* entry = ComponentRegistry::Find(type);
                if (!entry) {
                    Log::Error("node template: unknown component type \"" + type + "\" on node " + name);
                    continue;
                }
                c = entry->add(*n);
                // If add returns a transform other than the node's current one, the entry is
                // redirected so that the fields reach the transform in use.
                if (auto* t = dynamic_cast<Transform*>(c); t && t != &n->transform()) c = &n->transform();
            }
            if (auto en = cdoc.find("enabled"); en != cdoc.end() && en->is_boolean()) c->SetEnabled(en->get<bool>());
            pending.push_back({c, &cdoc, n, c == &n->transform()});
        }
    }
    if (auto it = doc.find("children"); it != doc.end()) {
        if (!it->is_array()) throw HostError("node template: \"children\" of " + name + " must be an array");
        for (auto& ch : *it) Build(ch, n, pending, false);
    }
    return n;
}
} // namespace

Node* Instantiate(const nlohmann::json& doc, Node* parent) {
    std::vector<Pending> pending;
    Node* root = Build(doc, parent, pending, true);
    TemplateContext ctx(root);
    for (auto& p : pending) {
        // With a "Transform" entry followed by a component that replaces the transform, the
        // pointer stored for the first entry is out of date by now, so it is looked up again.
        if (p.transform) p.component = &p.node->transform();
        // A failure here is logged with type and node name, and the remaining components are still
        // read.
        try {
            p.component->Deserialize(*p.fields, ctx);
        } catch (const std::exception& e) {
            Log::Error(std::string("node template: bad fields for ") + p.component->TypeName() + " on " +
                       p.component->node()->GetName() + ": " + e.what());
        }
    }
    root->SetActive(doc.value("active", true));
    return root;
}

Node* Instantiate(const NodeTemplate& tmpl, Node* parent) { return Instantiate(tmpl.doc(), parent); }

namespace {
nlohmann::json NodeDoc(const Node& n, const Node* root) {
    nlohmann::json doc;
    doc["name"] = n.GetName();
    doc["active"] = n.activeSelf();
    doc["layer"] = n.layer;
    doc["tag"] = n.tag;
    auto comps = nlohmann::json::array();
    for (auto& c : n.Components()) {
        if (c->IsDestroyed()) continue;
        nlohmann::json f = nlohmann::json::object();
        c->Serialize(f, root);
        // Written after Serialize, so a component that uses the key "type" itself cannot change
        // what Build looks up.
        f["type"] = c->TypeName();
        if (c.get() != &n.transform()) f["enabled"] = c->enabled();
        else {
            // These are the keys Transform::Deserialize reads; the transform gets no "enabled"
            // entry.
            auto& t = n.transform();
            Vector3 p = t.localPosition(), e = t.localEulerAngles(), s = t.localScale();
            f["position"] = {p.x, p.y, p.z};
            f["rotation"] = {e.x, e.y, e.z};
            f["scale"] = {s.x, s.y, s.z};
        }
        comps.push_back(std::move(f));
    }
    doc["components"] = std::move(comps);
    auto children = nlohmann::json::array();
    // Destruction can be deferred to the end of the frame, so children already marked destroyed
    // may still be listed and are left out.
    for (auto& ch : n.Children())
        if (!ch->IsDestroyed()) children.push_back(NodeDoc(*ch, root));
    doc["children"] = std::move(children);
    return doc;
}
} // namespace

nlohmann::json ToTemplate(const Node& node) { return NodeDoc(node, &node); }

Node* Clone(const Node& original, Node* parent) {
    Node* copy = Instantiate(ToTemplate(original), parent);
    // Keep the exact rotation (the document stores Euler angles).
    copy->transform().SetLocalRotation(original.transform().localRotation());
    return copy;
}

} // namespace engine
