/*
 * Keeps one process-wide table of component factories by type name, created on first use.
 */
#include "engine/ComponentRegistry.h"

#include <map>
#include <mutex>

#include "engine/Node.h"

namespace engine {
namespace {
std::map<std::string, ComponentRegistry::Entry, std::less<>>& Table() {
    static std::map<std::string, ComponentRegistry::Entry, std::less<>> t;
    return t;
}
} // namespace

void ComponentRegistry::Register(Entry entry) {
    auto name = entry.name;
    // Registering a name again overwrites the entry in place, so pointers from Find stay valid.
    Table()[name] = std::move(entry);
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view name) {
    auto& t = Table();
    auto it = t.find(name);
    return it == t.end() ? nullptr : &it->second;
}

} // namespace engine
