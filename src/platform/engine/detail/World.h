// The engine's process-wide state: loaded scenes, live components, routines, pumps and
// objects destroyed during the current frame. Main thread only, except the dispatcher,
// the main-thread id and the quit flag.
#pragma once

#include <atomic>
#include <cstdint>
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

/// The main thread's dispatcher; it counts the work the main thread posts to itself, which
/// waits for the next frame when posted between frames (other threads' work runs at once).
class MainThreadDispatcher : public async::ManualDispatcher {
public:
    explicit MainThreadDispatcher(const std::atomic<std::thread::id>& mainThread) : _mainThread(mainThread) {}
    void Post(std::function<void()> work) override {
        if (_mainThread.load() == std::this_thread::get_id())
            _ownPosts.fetch_add(1, std::memory_order_relaxed);
        ManualDispatcher::Post(std::move(work));
    }
    /// How many items the main thread has posted so far.
    uint64_t OwnPosts() const { return _ownPosts.load(std::memory_order_relaxed); }

private:
    const std::atomic<std::thread::id>& _mainThread;
    std::atomic<uint64_t> _ownPosts{0};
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
    std::atomic<std::thread::id> mainThread{};
    MainThreadDispatcher mainDispatcher{mainThread};
};

World& GetWorld();

}  // namespace engine::detail
