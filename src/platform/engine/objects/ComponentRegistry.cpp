/*
 * Maps type names to factories in one sorted table behind the static methods, so the latest
 * registration under a name decides what creation by that name returns.
 */
#include "platform/engine/objects/ComponentRegistry.h"

#include <map>

namespace engine {
namespace {
// Built on first use, so registrations made by static initializers elsewhere find a constructed
// table. `std::less<>` lets a `string_view` be looked up without building a `std::string`.
std::map<std::string, ComponentRegistry::Factory, std::less<>>& Factories() {
    static std::map<std::string, ComponentRegistry::Factory, std::less<>> factories;
    return factories;
}
}  // namespace

void ComponentRegistry::Register(std::string name, Factory factory) {
    Factories()[std::move(name)] = std::move(factory);
}

bool ComponentRegistry::Unregister(std::string_view name) {
    const auto it = Factories().find(name);
    if (it == Factories().end())
        return false;
    Factories().erase(it);
    return true;
}

bool ComponentRegistry::Contains(std::string_view name) {
    return Factories().find(name) != Factories().end();
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) {
    const auto it = Factories().find(name);
    return it == Factories().end() ? nullptr : it->second();
}

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> names;
    for (const auto& [name, factory] : Factories())
        names.push_back(name);
    return names;
}

}  // namespace engine
