// Start-up hooks that run before the first scene: parts of the framework register a
// hook when their library is loaded, and the launcher runs them all once, right after
// binding the frame loop and before Engine::Initialize.
//
//   // in a .cpp of the part (runs when the library is loaded):
//   const InitializeOnLoad::Registration kLoadConfig{"ProjectConfig", [] { ProjectConfig::Load(); }};
//   // in the launcher:
//   InitializeOnLoad::RunAll();
//
// Order: ascending `order`, then registration order. Each hook runs at most once;
// RunAll runs the hooks not run yet (also hooks registered by a running hook). A hook's
// exception goes to the engine's exception log and the next hook runs.
//
// Thread affinity: Register from any thread (registration happens during library
// load); RunAll on the main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelk::client {

class InitializeOnLoad {
public:
    /// Start-up work, run once on the main thread by `RunAll`.
    using Hook = std::function<void()>;

    /// Adds `hook` under `name` (for the log and `Names`; names need not be unique); lower `order` runs
    /// first. Safe from any thread.
    static void Register(std::string name, Hook hook, int order = 0);
    /// Runs every hook not run yet, in order, including hooks registered meanwhile; a throwing hook is logged
    /// and the next one runs. Main thread only.
    static void RunAll();
    /// The names of the registered hooks, in run order.
    static std::vector<std::string> Names();

    /// Registers a hook from a namespace-scope object, when its library is loaded.
    struct Registration {
        /// Registers the hook as `Register(name, hook, order)` does.
        Registration(std::string name, Hook hook, int order = 0) {
            Register(std::move(name), std::move(hook), order);
        }
    };
};

}  // namespace zelk::client
