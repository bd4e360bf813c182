// The first launch step, run directly by `UIEnter` before the other launch tasks: the
// game version from the player preference "__GameVersion", the application settings
// (run in background, high background loading priority, 60 frames per second, no screen
// sleep), the framework engine and its core modules.
//
// "__GameVersion" is "a.b.c.d": it sets "game_major_version" = "a.b.c",
// "game_minor_version" = "d" and "game_version" = the whole text. Without it, or with
// another number of parts (an error line), the game versions stay at their fall-backs.
//
// Thread affinity: main thread only.
#pragma once

#include "launcher/fsm/launch/LaunchTaskOrder.h"
#include "zelk/core/tasks/ITask.h"

class InitGame : public zelk::core::ITask {
public:
    /// Player preference holding the "a.b.c.d" game version.
    static constexpr const char* GameVersionPreference = "__GameVersion";

    int Order() const override { return LaunchTaskOrder::InitGame; }
    /// Completes with true; errors of the engine's start-up or of a module reach the caller.
    async::Task<bool> Run() override;

    /// From the "__GameVersion" preference "a.b.c.d", sets "game_major_version" = "a.b.c",
    /// "game_minor_version" = "d" and "game_version" = the whole text; logs and leaves them
    /// alone when the preference is absent or has another number of parts.
    static void InitGameVersion();
    /// Applies the application settings: run in background, high background loading priority, 60 frames per
    /// second, no screen sleep.
    static void InitAppliaction();
    /// Creates the core modules in this order: LogService, MainThreadTaskService, EventManager,
    /// ScheduleService, DelayTaskService, RetryTaskService. Call it once, after `Engine::Initialize`.
    static void CreateGameModules();
};
