// The module contract of the framework engine: every module (log service, event bus,
// task services, resource manager, the game code's own modules) implements it and lives
// in the engine's registry from Engine::CreateModule until it is destroyed.
//
// Thread affinity: the engine calls all three operations on the main thread.
#pragma once

#include <any>

namespace zelk::client {

class IModule {
public:
    virtual ~IModule() = default;

    /// Called once, right after construction, with the parameter given to CreateModule
    /// (empty when none was given). A module casts it to its own nested CreateParam:
    ///   if (auto* p = std::any_cast<CreateParam>(&createParam)) ...
    /// An exception thrown here reaches the caller of CreateModule; the module is then
    /// not registered.
    virtual void OnCreate(const std::any& createParam) = 0;
    /// Called once per frame, in descending priority, while the module is registered.
    virtual void OnUpdate() = 0;
    /// Called once, when the module is removed (Engine::DestroyModule) or torn down.
    virtual void OnDestroy() = 0;
};

}  // namespace zelk::client
