// The way for code on any thread to get work done on the main thread: AddTask queues a
// callback under a lock, and the service's frame update runs the queue on the main
// thread.
//
//   MainThreadTaskService::Instance()->AddTask([result] { Show(result); });  // any thread
//
// What a frame update runs: exactly the callbacks queued before it began. Callbacks
// queued while it runs (from any thread, also by the running callbacks) wait for the
// next frame. Each callback runs in its own guard: an exception goes to the engine's
// exception log and the next callback runs. The lock is held only to append and to swap
// the queue out, never while callbacks run.
//
// Thread affinity: AddTask and IsMainThread from any thread; the IModule operations on
// the main thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "zelk/client/core/module/IModule.h"
#include "zelk/client/core/module/ModuleSingleton.h"

namespace zelk::client {

class MainThreadTaskService : public ModuleSingleton<MainThreadTaskService>, public IModule {
public:
    /// True on the thread that created the service.
    bool IsMainThread() const;
    /// Queues the callback for the next frame update; also when called on the main thread.
    void AddTask(std::function<void()> callback);

    void OnCreate(const std::any& createParam) override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    std::vector<std::function<void()>> _tasks;      // guarded by _lock
    std::vector<std::function<void()>> _tempTasks;  // the run list: main thread only
    std::atomic<std::thread::id> _mainThreadId{};
    std::mutex _lock;
};

}  // namespace zelk::client
