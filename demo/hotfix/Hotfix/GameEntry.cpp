/*
 * Runs a short scripted session that exercises the framework's services one after another. Start
 * launches the Play coroutine with copies of the two settings that Deserialize filled in, and Play
 * awaits or calls the helpers above it in a fixed order. An exception in one of those steps is
 * logged and ends the sequence, but the run time is still waited out and the application still
 * quits.
 */
#include "Hotfix/GameEntry.h"

#include <string>

#include "Hotfix/DemoGameModule.h"
#include "launcher/ui/uilaunch/DestroyUILaunchEvent.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/resources/ComponentFields.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/config/ProjectConfig.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/core/log/LogService.h"
#include "zelk/client/core/services/ScheduleService.h"
#include "zelk/client/net/http/HttpClient.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/storages/KvStorage.h"

namespace hotfix {
namespace {

using zelk::client::Engine;
using zelk::client::EventManager;
using zelk::client::ProjectConfig;
using zelk::core::Log;

struct ScoreEvent : zelk::client::IEventMessage {
    explicit ScoreEvent(int points) : Points(points) {}
    int Points;
};

void ReadProjectConfiguration() {
    Log::Info("Hotfix: project " + ProjectConfig::ProductId().value_or("?") + ", channel " +
              ProjectConfig::ChannelId().value_or("?") + ", version " +
              ProjectConfig::Version().value_or("?"));
}

// Saves a launch counter and reads it back through a second store on the same file.
async::Task<> CountLaunches() {
    const std::string path = (engine::Application::PersistentDataPath() / "hotfix-demo.kv").string();
    zelk::core::KvStorage store(path, nullptr);
    co_await store.Init();
    // With nothing stored yet the default 0 applies, so the first launch writes 1 and the second
    // writes 2.
    store.SetInt("launches", store.GetInt("launches", 0) + 1);
    zelk::core::KvStorage reloaded(path, nullptr);
    co_await reloaded.Init();
    Log::Info("Hotfix: launch number " + std::to_string(reloaded.GetInt("launches", 0)) +
              " (key-value store)");
}

void SendAndPostEvents() {
    // The listener has to be registered before the first send, which is delivered at once. The
    // cast inside is unchecked and relies on the registration being for ScoreEvent.
    EventManager::Instance()->AddListener<ScoreEvent>(
        zelk::client::EventListener([](zelk::client::IEventMessage& m) {
            Log::Info("Hotfix: score event of " + std::to_string(static_cast<ScoreEvent&>(m).Points) +
                      " points");
        }));
    EventManager::Instance()->SendMessage(ScoreEvent(10));  // delivered now
    EventManager::Instance()->PostMessage(ScoreEvent(20));  // delivered next frame
}

void StartTimer() {
    // Both are static because the callback runs after this function has returned; it captures
    // nothing and needs the task's id to cancel itself on the third tick.
    static int ticks = 0;
    static uint32_t timer = 0;
    timer = zelk::client::ScheduleService::Instance()->AddTask(50, 100, [] {
        Log::Info("Hotfix: timer tick " + std::to_string(++ticks));
        if (ticks == 3)
            zelk::client::ScheduleService::Instance()->CancelTask(timer);
    });
}

// The path is taken by value so that the coroutine's own frame holds it across the awaits. A
// missing or empty server url ends the request early without an exception, so Play carries on.
async::Task<> AskServerTime(std::string timePath) {
    const auto server = ProjectConfig::ServerUrl();
    if (!server || server->empty()) {
        Log::Warning("Hotfix: no server url in the project configuration; server time not asked");
        co_return;
    }
    zelk::client::net::HttpClient client;
    // The two strings are joined as they stand, so the slash between them must come from one of
    // them.
    auto result = co_await client.GetAsync(*server + timePath);
    const auto text = co_await result->ReadAsStringAsync();
    if (result->IsSuccess()) {
        Log::Info("Hotfix: server time " + text.value_or(""));
    } else {
        Log::Warning("Hotfix: server time request failed with status " +
                     std::to_string(result->StatusCode()));
    }
}

void RemoveLaunchScreen() {
    EventManager::Instance()->SendMessage(DestroyUILaunchEvent());
    Log::Info("Hotfix: launch screen removed");
}

}  // namespace

void GameEntry::Deserialize(const engine::ComponentFields& fields) {
    // The member's present value is passed as the fallback for a field that is not set.
    _runSeconds = fields.Get("runSeconds", _runSeconds);
    _timePath = fields.GetString("timePath", _timePath);
}

void GameEntry::Start() {
    Log::Info("Hotfix: the game has control");
    // The routine holds no pointer to this component: it may outlive it at the tear-down.
    auto game = Play(_runSeconds, _timePath);
    (void)game;
}

async::Task<> GameEntry::Play(float runSeconds, std::string timePath) {
    // A step that throws skips the ones after it, so a failure in CountLaunches also leaves the
    // launch screen in place.
    try {
        Engine::CreateModule<DemoGameModule>();
        ReadProjectConfiguration();
        co_await CountLaunches();
        SendAndPostEvents();
        StartTimer();
        RemoveLaunchScreen();
        co_await AskServerTime(std::move(timePath));
        co_await zelk::client::LogService::Instance()->UploadLog("hotfix-demo");
        Log::Info("Hotfix: log upload finished");  // its result is the framework's line before
    } catch (const std::exception& e) {
        Log::Exception("Hotfix: the demo game failed", e);
    }
    try {
        // Seconds become whole milliseconds, with any remainder cut off: 2.5 gives 2500.
        co_await Engine::Delay(static_cast<int>(runSeconds * 1000));
    } catch (const async::BrokenPromise&) {
        co_return;  // the engine was torn down first: nothing left to end
    }
    Log::Info("Hotfix: demo time is up, quitting");
    engine::Application::Quit();
}

}  // namespace hotfix
