// zelk-launcher: the player application. It keeps the engine log's records until the log
// file opens, lays out the application's folders (data folder, built-in files), checks
// what it reads before anything starts, reads the build
// settings shipped with the built-in files, binds the frame loop to this thread, runs the
// start-up hooks (project configuration, engine log sink), loads the launch scene (the
// globalizer, the launch screen and its launch entry, which starts the framework engine
// and runs the launch), and drives frames at 60 fps until the application quits; the
// engine's tear-down then runs and the log file is complete (records made before the log
// service opened are written when it opens). The closing summary line comes after the
// file is closed and reaches only the console.
//
//   zelk-launcher [--data-path DIR] [--network mobile|local|none] ...   (see --help)
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "CommandLine.h"
#include "LaunchHost.h"
#include "StartupChecks.h"
#include "launcher/fsm/launch/LaunchOutcome.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/native/DesktopNativeProvider.h"
#include "platform/engine/native/NativeBridge.h"
#include "platform/engine/scenes/Scene.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/log/LogService.h"
#include "zelk/client/initlizers/InitializeOnLoad.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/log/Log.h"
#include "zelk/plugins/assetbundle/task/AssetPackageUpdater.h"

#ifndef ZELK_APP_VERSION
#define ZELK_APP_VERSION "0.0.0"
#endif

namespace {

constexpr int kFrameRate = 60;
constexpr const char* kLaunchScene = "Launch";

/// A start-up failure the user can act on: one line, exit status 1.
struct StartupError {
    std::string line;
};

// ---- the launch steps ----------------------------------------------------------------

// The engine's own resources (fonts, launch layout): the built-in files' "engine" folder
// when it holds them (the build tree copies them there), else those of the installed SDK
// the executable belongs to (<prefix>/bin/zelk-launcher: <prefix>/share/zelk/engine).
// Empty: the engine's default, the built-in files' "engine" folder.
std::filesystem::path EngineResourcesFolder(const std::filesystem::path& builtinPath) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec)
        return {};
    const auto builtin = builtinPath.empty() ? exe / "data" : builtinPath;
    auto installed = (exe / ".." / "share" / "zelk" / "engine").lexically_normal();
    if (std::filesystem::is_directory(builtin / "engine", ec) ||
        !std::filesystem::is_directory(installed, ec))
        return {};
    return installed;
}

void ConfigureApplication(const LauncherOptions& options) {
    engine::ApplicationSettings settings;
    settings.version = ZELK_APP_VERSION;
    settings.persistentDataPath = options.dataPath;
    settings.builtinFilesPath = options.builtinPath;
    settings.engineResourcesPath = EngineResourcesFolder(options.builtinPath);
    settings.systemUrlOpener = true;  // the store page of a required update opens in the browser
    // The data folder's problems are told in one line below, not also by the engine.
    const bool console = engine::Debug::ConsoleEnabled();
    engine::Debug::SetConsoleEnabled(false);
    engine::Application::Configure(settings);
    engine::Debug::SetConsoleEnabled(console);
    if (auto problem = StartupChecks::DataFolder(engine::Application::PersistentDataPath()))
        throw StartupError{*problem};
    if (options.network)
        engine::Application::SetReachabilityOverride(options.network);
}

// The device language the player gives answers for the platform; the rest is the desktop's.
class DeviceLanguage : public engine::DesktopNativeProvider {
public:
    explicit DeviceLanguage(std::string language) : _language(std::move(language)) {}
    nlohmann::json CallStatic(const std::string& className, const std::string& method,
                              const nlohmann::json& args) override {
        if (method == "getSystemLanguage")
            return _language;
        return DesktopNativeProvider::CallStatic(className, method, args);
    }

private:
    std::string _language;
};

void ConfigureDevice(const LauncherOptions& options) {
    if (options.language)
        engine::NativeBridge::SetProvider(std::make_shared<DeviceLanguage>(*options.language));
}

void CheckBuiltinFiles() {
    const auto builtin = engine::Application::BuiltinFilesPath();
    if (auto problem = StartupChecks::BuildSettingsFile(builtin / "BuildSettings.json"))
        throw StartupError{*problem};
    if (auto problem =
            StartupChecks::ProjectConfigFile(engine::Application::ResourcesPath() / "ProjectConfig.json")) {
        throw StartupError{*problem};
    }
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

void RunStartupHooks() {
    zelk::client::InitializeOnLoad::RunAll();
}

// Logged before the log service opens: the file gets it from the kept records.
void LogProject() {
    using zelk::client::ProjectConfig;
    zelk::core::Log::Info("project: " + ProjectConfig::ProductId().value_or("?") + ", channel " +
                          ProjectConfig::ChannelId().value_or("?") + ", version " +
                          ProjectConfig::Version().value_or("?"));
}

void ReportTearDown(int64_t frames) {
    using zelk::client::Engine;
    const bool empty = !Engine::Contains("LogService") && !Engine::Contains("EventManager");
    engine::Debug::Log("zelk-launcher: " + std::to_string(frames) +
                       " frames, modules torn down: " + (empty ? "yes" : "no") +
                       ", log file: " + (engine::Application::PersistentDataPath() / "zelk.log").string());
}

// The first scene is there before the first frame, as an engine starts with it: its
// components start in frame one.
void LoadLaunchScene() {
    if (!engine::SceneManager::LoadScene(kLaunchScene)) {
        throw StartupError{"the launch scene \"" + std::string(kLaunchScene) + "\" is missing from " +
                           engine::Application::ResourcesPath().string()};
    }
}

int Run(const LauncherOptions& options) {
    ConfigureApplication(options);
    ConfigureDevice(options);
    CheckBuiltinFiles();
    LoadBuildSettings();
    BindFrameLoop();
    LaunchHost::InstallSignalHandlers();
    LaunchHost host(options);
    host.Attach();
    RunStartupHooks();
    LogProject();
    LoadLaunchScene();
    const int64_t frames = engine::FrameLoop::Run();  // until the application quits; ends with the tear-down
    // A content download still running (a quit or a signal mid-update) stops here, while
    // the dispatcher its thread reports to still exists.
    zelk::client::plugins::assetbundle::AssetPackageUpdater::CancelDownloads();
    host.Detach();
    ReportTearDown(frames);
    if (const int signalled = LaunchHost::SignalExitStatus(); signalled != 0)
        return signalled;
    return LaunchOutcome::ExitStatus();
}

}  // namespace

// The one top-level handler: whatever escapes the start-up ends with one line.
int main(int argc, char** argv) {
    const auto parsed = CommandLine::Parse(argc, argv);
    switch (parsed.action) {
        case CommandLine::Action::Help:
            std::fputs(CommandLine::HelpText().c_str(), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::printf("zelk-launcher %s\n", ZELK_APP_VERSION);
            return 0;
        case CommandLine::Action::Usage:
            std::fprintf(stderr, "zelk-launcher: %s\n%s", parsed.error.c_str(),
                         CommandLine::UsageLine().c_str());
            return 2;
        case CommandLine::Action::Run:
            break;
    }
    zelk::client::LogService::BufferEarlyRecords();
    try {
        return Run(parsed.options);
    } catch (const StartupError& e) {
        std::fprintf(stderr, "zelk-launcher: %s\n", e.line.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelk-launcher: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "zelk-launcher: an unknown error ended the start-up\n");
    }
    return 1;
}
