// zelk-launcher: the player application. It keeps the engine log's records until the log
// file opens, configures the application (data folder, built-in files), reads the build
// settings shipped with the built-in files, binds the frame loop to this thread, runs the
// start-up hooks (project configuration, log sink), starts the framework engine and its
// core modules in the launch order, then drives frames at 60 fps. For now the frames run
// a short demo of the framework (posted events, a timer, a delayed and a retried task,
// records logged from a worker thread), not the launch; the application ends after 48
// frames with the engine's tear-down. The log file holds every record from the start of
// `main` to the tear-down (those made before the log service opened are written when it
// opens); the closing summary line comes after the file is closed and reaches only the
// console.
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
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/log/LogService.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/core/services/DelayTaskService.h"
#include "zelk/client/core/services/MainThreadTaskService.h"
#include "zelk/client/core/services/RetryTaskService.h"
#include "zelk/client/core/services/ScheduleService.h"
#include "zelk/client/initlizers/InitializeOnLoad.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/log/Log.h"

namespace {

using namespace zelk::client;
using zelk::core::Log;

constexpr int kFrameRate = 60;
constexpr int64_t kDemoFrames = 48;

// ---- the launch steps ----------------------------------------------------------------

void ConfigureApplication(int argc, char** argv) {
    engine::ApplicationSettings settings;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--data-path") settings.persistentDataPath = argv[++i];
    }
    engine::Application::Configure(settings);
}

// Keys, salts and hosts of this build; missing settings fail the features that need
// them, not the start-up.
void LoadBuildSettings() {
    const auto path = engine::Application::BuiltinFilesPath() / "BuildSettings.json";
    std::string error;
    if (!zelk::core::BuildSettings::Load(path.string(), error)) {
        engine::Debug::LogError("Build settings not loaded: " + error);
    }
}

void BindFrameLoop() {
    engine::FrameLoop::Bind();
    engine::FrameLoop::SetTargetFrameRate(kFrameRate);
}

void RunStartupHooks() { InitializeOnLoad::RunAll(); }

void InitializeEngine() {
    auto started = Engine::Initialize(false);
    started.Get();  // completes at once
}

void CreateCoreModules() {
    Engine::CreateModule<LogService>();
    Engine::CreateModule<MainThreadTaskService>();
    Engine::CreateModule<EventManager>();
    Engine::CreateModule<ScheduleService>();
    Engine::CreateModule<DelayTaskService>();
    Engine::CreateModule<RetryTaskService>();
}

// ---- the demo ------------------------------------------------------------------------

struct DemoEvent : IEventMessage {
    explicit DemoEvent(int n) : Number(n) {}
    int Number;
};

std::string FrameText() { return " (frame " + std::to_string(engine::Time::FrameCount()) + ")"; }

void DemoEvents() {
    EventManager::Instance()->AddListener<DemoEvent>(EventListener([](IEventMessage& message) {
        Log::Info("demo: event " + std::to_string(static_cast<DemoEvent&>(message).Number) + " delivered" +
                  FrameText());
    }));
    for (int n = 1; n <= 3; ++n) EventManager::Instance()->PostMessage(DemoEvent(n));
    Log::Info("demo: 3 events posted" + FrameText());
}

void DemoTimer() {
    static int ticks = 0;
    static uint32_t timerId = 0;
    timerId = ScheduleService::Instance()->AddTask(100, 150, [] {
        Log::Info("demo: timer tick " + std::to_string(++ticks) + FrameText());
        if (ticks == 3) ScheduleService::Instance()->CancelTask(timerId);
    });
    DelayTaskService::Instance()->AddTask(0.25f, [] { Log::Info("demo: delayed task after 0.25 s" + FrameText()); });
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
    engine::Debug::Log("zelk-launcher: " + std::to_string(frames) + " frames, modules torn down: " +
                       (empty ? "yes" : "no") + ", log file: " +
                       (engine::Application::PersistentDataPath() / "zelk.log").string());
}

}  // namespace

int main(int argc, char** argv) {
    LogService::BufferEarlyRecords();
    ConfigureApplication(argc, argv);
    LoadBuildSettings();
    BindFrameLoop();
    RunStartupHooks();
    InitializeEngine();
    Log::Info("project: " + ProjectConfig::ProductId().value_or("?") + ", channel " +
              ProjectConfig::ChannelId().value_or("?") + ", version " + ProjectConfig::Version().value_or("?"));
    CreateCoreModules();

    DemoEvents();
    DemoTimer();
    DemoRetry();
    std::thread worker = DemoWorker();

    const int64_t frames = engine::FrameLoop::Run(kDemoFrames);  // ends with the tear-down
    worker.join();
    ReportTearDown(frames);
    return 0;
}
