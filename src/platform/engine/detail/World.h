// The engine's process-wide state: loaded scenes, live components, routines, pumps and
// objects destroyed during the current frame. Main thread only, except the dispatcher,
// the main-thread id and the quit flag.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "async/Dispatcher.h"
#include "platform/engine/loop/Routine.h"
#include "platform/engine/objects/Component.h"
#include "platform/engine/objects/Object.h"
#include "platform/engine/scenes/Scene.h"

namespace engine::detail {

struct RoutineEntry {
    RoutineHandle id = 0;
    Component* host = nullptr;
    Weak<Component> hostRef;
    Routine::Handle handle;
    double deadline = 0;
    bool stopped = false;
};

struct World {
    std::vector<std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene> keepScene;
    Scene* active = nullptr;
    int nextSceneHandle = 1;

    std::vector<Weak<Component>> components;
    std::vector<std::unique_ptr<Object>> destroyed;
    /// Destroyed objects still in their parent or scene, detached at frame end.
    std::vector<GameObject*> detaching;

    std::vector<RoutineEntry> routines;
    RoutineHandle nextRoutine = 1;

    std::vector<std::pair<int, std::function<void()>>> pumps;
    int nextPump = 1;

    int targetFrameRate = -1;
    std::atomic<bool> quit{false};
    async::ManualDispatcher mainDispatcher;
    std::atomic<std::thread::id> mainThread{};
};

World& GetWorld();

}  // namespace engine::detail
