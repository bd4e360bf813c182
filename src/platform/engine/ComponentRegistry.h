// Component types by name, so that object templates and scene documents can name the
// components they hold, including components supplied by code loaded at run time.
//
//   engine::ComponentRegistry::Register<Spinner>("Spinner");
//   auto c = engine::ComponentRegistry::Create("Spinner");   // null when unknown
//
// Thread affinity: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"

namespace engine {

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    /// Registers or replaces the factory of `name`.
    static void Register(std::string name, Factory factory);
    template <class T>
    static void Register(std::string name) {
        Register(std::move(name), [] { return std::make_unique<T>(); });
    }
    static bool Unregister(std::string_view name);
    static bool Contains(std::string_view name);
    static std::unique_ptr<Component> Create(std::string_view name);
    static std::vector<std::string> Names();
};

}  // namespace engine
