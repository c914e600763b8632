#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "engine/Node.h"

namespace engine {

class Component;
class Node;

// Maps the type names that templates and scripts use to component factories.
//   ComponentRegistry::Register<Button>("Button");
// A component's serialised fields are read by its Deserialize override.
class ComponentRegistry {
public:
    struct Entry {
        std::string name;
        std::function<Component*(Node&)> add;          // attaches a new component to the node
        std::function<bool(const Component&)> isA;     // the component is of this type or derives from it
    };

    static void Register(Entry entry);
    template <class T>
    static void Register(std::string name) {
        Register(Entry{std::move(name), [](Node& n) -> Component* { return n.template AddComponent<T>(); },
                       [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }});
    }
    static const Entry* Find(std::string_view name);
};

} // namespace engine
