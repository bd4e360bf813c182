// The last launch task (Order 60): loads the entry object template "Prefab/Entry" through
// the resource manager and places a copy in the scene (the built-in text "entering the
// game" shows as the step message if that takes longer than the step delay). Its components belong to the
// hot-update code; creating them is the entry into that code, which owns the application
// from then on. The asset handle is kept loaded for the life of the application.
//
// A missing resource manager or entry object is an error that escapes the task and ends
// the launch; a missing entry object is a `LaunchFailureError` of the kind "game files
// incomplete". Once the entry exists the launch's outcome is "the game ran"
// (`LaunchOutcome::GameEntered`). Thread affinity: main thread only.
#pragma once

#include "launcher/fsm/launch/LaunchTaskOrder.h"
#include "zelk/core/tasks/ITask.h"

class EnterHotfix : public zelk::core::ITask {
public:
    static constexpr const char* EntryPath = "Prefab/Entry";  ///< Resource path of the entry object template.

    int Order() const override { return LaunchTaskOrder::EnterHotfix; }
    /// Loads and places the entry object; true once it is in the scene. Throws
    /// InvalidOperationException without the resource manager module, when the entry
    /// object is not found, or when its copy cannot be created.
    async::Task<bool> Run() override;
};
