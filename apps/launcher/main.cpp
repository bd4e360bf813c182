// zelk-launcher: the player application. It starts the framework with the host start-up
// call (HostStartup::Start: the engine log's records kept until the log file opens, the
// application configured (data folder, built-in files), the build settings read, the
// frame loop bound to this thread, the start-up hooks run (project configuration, log
// sink), the framework engine and its core modules started in the launch order), then
// drives frames at 60 fps. For now the frames run a short demo of the framework (posted
// events, a timer, a delayed and a retried task, records logged from a worker thread),
// not the launch; the application ends after 48 frames with the engine's tear-down. The
// log file holds every record from the start of `main` to the tear-down (those made
// before the log service opened are written when it opens); the closing summary line
// comes after the file is closed and reaches only the console.
//
//   zelk-launcher [--data-path DIR]   (default: the platform's per-user data folder)
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "async/Task.h"
#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"
#include "platform/engine/FrameLoop.h"
#include "platform/engine/Time.h"
#include "zelk/client/Engine.h"
#include "zelk/client/HostStartup.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/core/log/LogService.h"
#include "zelk/client/core/services/DelayTaskService.h"
#include "zelk/client/core/services/MainThreadTaskService.h"
#include "zelk/client/core/services/RetryTaskService.h"
#include "zelk/client/core/services/ScheduleService.h"
#include "zelk/core/log/Log.h"

namespace {

using namespace zelk::client;
using zelk::core::Log;

constexpr int64_t kDemoFrames = 48;

// ---- the demo ------------------------------------------------------------------------

struct DemoEvent : IEventMessage {
    explicit DemoEvent(int n) : Number(n) {}
    int Number;
};

std::string FrameText() {
    return " (frame " + std::to_string(engine::Time::FrameCount()) + ")";
}

void DemoEvents() {
    EventManager::Instance()->AddListener<DemoEvent>(EventListener([](IEventMessage& message) {
        Log::Info("demo: event " + std::to_string(static_cast<DemoEvent&>(message).Number) + " delivered" +
                  FrameText());
    }));
    for (int n = 1; n <= 3; ++n)
        EventManager::Instance()->PostMessage(DemoEvent(n));
    Log::Info("demo: 3 events posted" + FrameText());
}

void DemoTimer() {
    static int ticks = 0;
    static uint32_t timerId = 0;
    timerId = ScheduleService::Instance()->AddTask(100, 150, [] {
        Log::Info("demo: timer tick " + std::to_string(++ticks) + FrameText());
        if (ticks == 3)
            ScheduleService::Instance()->CancelTask(timerId);
    });
    DelayTaskService::Instance()->AddTask(0.25f,
                                          [] { Log::Info("demo: delayed task after 0.25 s" + FrameText()); });
}

void DemoRetry() {
    static int attempts = 0;
    RetryTaskService::Instance()->AddTask(
        5, 0.1f,
        []() -> async::Task<bool> {
            ++attempts;
            Log::Info("demo: retry attempt " + std::to_string(attempts) + FrameText());
            return async::FromResult(attempts == 3);
        },
        [] { Log::Error("demo: retries exhausted"); });
}

// Logs from another thread; the engine sink moves each record to the main thread.
std::thread DemoWorker() {
    return std::thread([] {
        for (int i = 1; i <= 3; ++i) {
            Log::Info("demo: worker record " + std::to_string(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
    });
}

void ReportTearDown(int64_t frames) {
    const bool empty = !Engine::Contains("LogService") && !Engine::Contains("EventManager");
    engine::Debug::Log("zelk-launcher: " + std::to_string(frames) +
                       " frames, modules torn down: " + (empty ? "yes" : "no") +
                       ", log file: " + (engine::Application::PersistentDataPath() / "zelk.log").string());
}

}  // namespace

int main(int argc, char** argv) {
    HostStartup::Start(HostStartup::FromCommandLine(argc, argv));  // 60 fps

    DemoEvents();
    DemoTimer();
    DemoRetry();
    std::thread worker = DemoWorker();

    const int64_t frames = engine::FrameLoop::Run(kDemoFrames);  // ends with the tear-down
    worker.join();
    ReportTearDown(frames);
    return 0;
}
