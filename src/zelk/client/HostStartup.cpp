#include "zelk/client/HostStartup.h"

#include <string>

#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/core/log/LogService.h"
#include "zelk/client/core/services/DelayTaskService.h"
#include "zelk/client/core/services/MainThreadTaskService.h"
#include "zelk/client/core/services/RetryTaskService.h"
#include "zelk/client/core/services/ScheduleService.h"
#include "zelk/client/initlizers/InitializeOnLoad.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/log/Log.h"

namespace zelk::client {

HostStartup::Options HostStartup::FromCommandLine(int argc, char** argv) {
    Options options;
    // The bound keeps argv[i + 1] valid, so a trailing "--data-path" without a value is ignored.
    // With argc = 3, i = 1 passes the test (2 < 3) and the folder is argv[2]; the extra ++i keeps
    // that folder from being read as an option. A repeated option overwrites the earlier folder.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--data-path")
            options.Application.persistentDataPath = argv[++i];
    }
    return options;
}

void HostStartup::Start(const Options& options) {
    LogService::BufferEarlyRecords();
    engine::Application::Configure(options.Application);
    const auto settings = engine::Application::BuiltinFilesPath() / "BuildSettings.json";
    std::string error;
    if (!zelk::core::BuildSettings::Load(settings.string(), error)) {
        engine::Debug::LogError("Build settings not loaded: " + error);
    }
    engine::FrameLoop::Bind();
    engine::FrameLoop::SetTargetFrameRate(options.TargetFrameRate);
    // Has to precede Engine::Initialize, whose hooks read the channel that
    // LocalProjectConfigLoader stores here.
    InitializeOnLoad::RunAll();
    auto started = Engine::Initialize(options.Debug);
    started.Get();  // completes at once
    zelk::core::Log::Info("project: " + ProjectConfig::ProductId().value_or("?") + ", channel " +
                          ProjectConfig::ChannelId().value_or("?") + ", version " +
                          ProjectConfig::Version().value_or("?"));
    CreateCoreModules();
}

void HostStartup::CreateCoreModules() {
    Engine::CreateModule<LogService>();
    Engine::CreateModule<MainThreadTaskService>();
    Engine::CreateModule<EventManager>();
    Engine::CreateModule<ScheduleService>();
    Engine::CreateModule<DelayTaskService>();
    Engine::CreateModule<RetryTaskService>();
}

}  // namespace zelk::client
