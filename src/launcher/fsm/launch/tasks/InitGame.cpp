/*
 * Prepares the process for the launch: it publishes the stored game version to the project
 * configuration, applies the application settings, starts the engine and creates the core modules.
 * Run fixes this order, so the versions are already set when the engine and its modules start.
 */
#include "launcher/fsm/launch/tasks/InitGame.h"

#include <string>
#include <vector>

#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/app/PlayerPrefs.h"
#include "zelk/client/Engine.h"
#include "zelk/client/HostStartup.h"
#include "zelk/client/core/config/ProjectConfig.h"

using namespace zelk::client;

namespace {

// Empty parts are kept so that the count is the number of separators plus one: "1..2" gives "1",
// "" and "2".
std::vector<std::string> SplitKeepingEmpty(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto cut = text.find(separator, start);
        // For the last part `cut` is npos, and substr cuts the oversized length down to the rest
        // of the text.
        parts.push_back(text.substr(start, cut - start));
        if (cut == std::string::npos)
            return parts;
        start = cut + 1;
    }
}

}  // namespace

async::Task<bool> InitGame::Run() {
    InitGameVersion();
    InitAppliaction();
    co_await Engine::Initialize(false);
    // The engine's start is awaited first, and an exception from it means that no module is
    // created.
    CreateGameModules();
    co_return true;
}

void InitGame::InitGameVersion() {
    if (!engine::PlayerPrefs::HasKey(GameVersionPreference)) {
        engine::Debug::Log("No game version");
        return;
    }
    const std::string version = engine::PlayerPrefs::GetString(GameVersionPreference);
    engine::Debug::Log("GameVersion: " + version);
    const auto parts = SplitKeepingEmpty(version, '.');
    if (parts.size() != 4) {
        engine::Debug::LogError("Invalid game version type");
        return;
    }
    ProjectConfig::SetConfig("game_major_version", parts[0] + "." + parts[1] + "." + parts[2]);
    ProjectConfig::SetConfig("game_minor_version", parts[3]);
    ProjectConfig::SetConfig("game_version", version);
    engine::Debug::Log("GameMajorVersion: " + ProjectConfig::GameMajorVersion().value_or("") +
                       ", GameMinorVersion: " + ProjectConfig::GameMinorVersion().value_or("") +
                       ", GameVersion: " + ProjectConfig::GameVersion().value_or(""));
}

void InitGame::InitAppliaction() {
    engine::Application::SetRunInBackground(true);
    engine::Application::SetBackgroundLoadingPriority(engine::LoadingPriority::High);
    engine::Application::SetTargetFrameRate(60);
    engine::Application::SetSleepTimeout(engine::Application::NeverSleep);
}

// The core modules in the launch order, as every host creates them.
void InitGame::CreateGameModules() {
    zelk::client::HostStartup::CreateCoreModules();
}
