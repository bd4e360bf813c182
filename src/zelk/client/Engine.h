// The framework's module engine: the registry of modules, the frame step that updates
// them in descending priority, the tear-down at application end, and the persistent
// scene objects that host the frame driver, the tear-down hook and the singletons.
//
//   co_await Engine::Initialize();                     // once, at launch
//   Engine::CreateModule<EventManager>();              // default priority: after the rest
//   Engine::CreateModule<LogService>(LogService::CreateParam{}, 10);
//   co_await Engine::Delay(500);                       // 0.5 s of scaled game time
//
// A module's identity is the short name of its class (without namespaces, see
// CommonUtils::GetTypeName); messages name modules by their full C++ name
// ("zelk::client::EventManager"). Priorities: larger runs earlier; 0 asks for the
// default, which ranks below every explicit priority and below earlier defaults.
//
// Thread affinity: main thread only. Work from other threads reaches modules only
// through MainThreadTaskService.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "async/Task.h"
#include "platform/engine/loop/Routine.h"
#include "zelk/client/core/module/IModule.h"
#include "zelk/client/core/module/ModuleSingleton.h"

namespace engine {
class GameObject;
}

namespace zelk::client {

class DontDestroy;

/// The places in Initialize where start-up work of other parts of the framework runs
/// (see Engine::AddInitializeHook), in the order Initialize reaches them.
enum class EInitializeStep {
    /// After the behaviour host is added to the root object: the platform message
    /// dispatcher component joins the root object here.
    AttachPlatform,
    /// After the frame driver and the tear-down hook: the HTTP client factory is installed.
    InstallHttpClientFactory,
    /// Next: the channel id line is written to the engine's log.
    LogChannelId,
    /// Last: the debug overlays are shown (the hook decides from `debug` and the channel).
    ShowDebugOverlays,
};

class Engine {
public:
    /// A registry entry.
    struct ModuleWrapper {
        std::string Name;      ///< Short class name: the module's identity.
        int32_t Priority = 0;  ///< The resolved priority (never 0 once registered); larger runs earlier.
        std::shared_ptr<IModule> Module;  ///< The module itself, owned by the registry.
    };

    /// Builds the root object "[Zelk.Client]" (kept across scenes) with its children
    /// "[Singleton]" and "[GameSingleton]", the frame driver (Updater) and the tear-down
    /// hook (DestroyTrigger), running the registered start-up hooks at their steps.
    /// Returns an already completed task. Called once per run.
    static async::Task<> Initialize(bool debug = false);

    /// Start-up work run by Initialize on the main thread, given Initialize's `debug`.
    using InitializeHook = std::function<void(bool debug)>;
    /// Registers start-up work of another part of the framework, run by Initialize at
    /// `step` (hooks of one step in registration order). Register before Initialize,
    /// typically from an InitializeOnLoad hook. An exception from a hook ends Initialize.
    static void AddInitializeHook(EInitializeStep step, InitializeHook hook);

    /// Creates, initialises and registers a module of class T (parameterless
    /// constructor, implements IModule). Throws "The priority can not be negative" for a
    /// negative priority, then "Game module <T> is already existed" when a module of the
    /// same short name is registered. Errors of T's constructor and of its OnCreate reach
    /// the caller; the module is then not registered.
    template <class T>
    static T* CreateModule(int priority = 0) {
        return CreateModule<T>(std::any{}, priority);
    }
    /// As `CreateModule<T>(priority)`, handing `createParam` to the module's OnCreate
    /// (an empty std::any when the module takes none).
    template <class T>
    static T* CreateModule(const std::any& createParam, int priority = 0);

    /// True when a module with the short name of class T is registered.
    template <class T>
    static bool Contains() {
        return Contains(std::type_index(typeid(T)));
    }
    /// True when a module with the short name of that class is registered.
    static bool Contains(std::type_index moduleType);
    /// True when a module with exactly that short name is registered.
    static bool Contains(std::string_view name);

    /// Destroys the module with the short name of class T, as `DestroyModule(name)`.
    template <class T>
    static bool DestroyModule() {
        return DestroyModule(ShortName(typeid(T)));
    }
    /// Calls OnDestroy of the first module with that name and removes it (the order of
    /// the others is kept). False when no module has that name.
    static bool DestroyModule(std::string_view name);

    /// Destroys every child of "[GameSingleton]" (the per-login singletons). Modules are
    /// not touched.
    static void OnLogout();

    /// Starts a frame-driven routine on the behaviour host, so it lives as long as the
    /// root object. Throws InvalidOperationException before Initialize.
    static engine::RoutineHandle StartRoutine(engine::Routine routine);
    /// Stops a routine started by `StartRoutine`; an unknown or finished handle, or a
    /// call before Initialize, does nothing.
    static void StopRoutine(engine::RoutineHandle handle);

    /// Completes after `ms` / 1000 seconds of scaled game time, on the main thread, during
    /// a frame's routine step. Fails with BrokenPromise when the root object is destroyed
    /// first.
    static async::Task<> Delay(int ms);
    /// The routine behind Delay: one wait of `ms` / 1000 seconds, then completes the source.
    static engine::Routine DelayRoutine(int ms, async::Promise<> completionSource);

    /// The root object "[Zelk.Client]"; null before Initialize and once destroyed.
    static engine::GameObject* EngineObject();
    /// "[Singleton]", the parent of the application-wide singletons; null before
    /// Initialize and once destroyed.
    static engine::GameObject* SingletonObject();
    /// "[GameSingleton]", the parent of the per-login singletons that OnLogout destroys;
    /// null before Initialize and once destroyed.
    static engine::GameObject* GameSingletonObject();
    /// The component on the root object that hosts the engine's routines; null before
    /// Initialize and once destroyed.
    static DontDestroy* BehaviourHost();

    /// A fresh engine for the next test: tears down the modules still registered,
    /// releases the singleton slot of every module class created so far and forgets the
    /// scene objects. Call it after engine::FrameLoop::Reset().
    static void Reset();

    /// The short name the engine uses for a class: without namespaces ("EventManager").
    static std::string ShortName(std::type_index type);
    /// The full name the engine uses for a class in messages ("zelk::client::EventManager").
    static std::string FullName(std::type_index type);

private:
    /// Steps 1 to 4 of a creation: checks, default priority, log line. Returns the priority.
    static int32_t BeginCreate(int priority, std::type_index type);
    /// OnCreate, then registration.
    static void FinishCreate(ModuleWrapper wrapper, const std::any& createParam);
    static void RememberSingleton(void (*destroySingleton)());

    /// The frame step (run by the Updater) and the tear-down (run by the DestroyTrigger).
    static void Update();
    static void TearDown();
    /// The smallest registered priority, never more than 0.
    static int32_t GetMinPriority();
};

template <class T>
T* Engine::CreateModule(const std::any& createParam, int priority) {
    static_assert(std::is_base_of_v<IModule, T>, "a module implements IModule");
    static_assert(std::is_default_constructible_v<T>, "a module has a parameterless constructor");
    const int32_t resolved = BeginCreate(priority, typeid(T));
    auto module = std::make_shared<T>();
    if constexpr (std::is_base_of_v<ModuleSingleton<T>, T>) {
        ModuleSingleton<T>::Adopt(module);
        RememberSingleton(&ModuleSingleton<T>::DestroySingleton);
    }
    FinishCreate(ModuleWrapper{ShortName(typeid(T)), resolved, module}, createParam);
    return module.get();
}

}  // namespace zelk::client
