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

#include "platform/engine/objects/Component.h"

namespace engine {

class ComponentRegistry {
public:
    /// Makes a new, unattached component; called on the main thread each time a document names the type.
    using Factory = std::function<std::unique_ptr<Component>()>;

    /// Registers or replaces the factory of `name`.
    static void Register(std::string name, Factory factory);
    /// Registers or replaces `name` with a factory that default-constructs a `T`.
    template <class T>
    static void Register(std::string name) {
        Register(std::move(name), [] { return std::make_unique<T>(); });
    }
    /// Removes the factory of `name`; false when there was none. Components already made stay.
    static bool Unregister(std::string_view name);
    /// True when a factory is registered under `name` (exact, case-sensitive).
    static bool Contains(std::string_view name);
    /// A new component from the factory of `name`, not yet attached to an object; null when `name` is
    /// unknown.
    static std::unique_ptr<Component> Create(std::string_view name);
    /// Every registered name, in ascending order.
    static std::vector<std::string> Names();
};

}  // namespace engine
