/*
 * Shows the framework's services in one run once the game has control: content loading, key-value
 * storage, events and timers. Start launches the coroutine Play and returns at once; Play awaits
 * the content and storage steps in turn, then sets up the event and the timer and asks for the
 * launch screen to go. Since nothing awaits Play, it logs its own failures. A positive run time
 * finally makes it quit the application.
 */
#include "Game/Entry.h"

#include <string>

#include "launcher/ui/uilaunch/DestroyUILaunchEvent.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/resources/ComponentFields.h"
#include "platform/engine/resources/TextAsset.h"
#include "platform/engine/resources/Texture.h"
#include "zelk/client/Engine.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/core/services/ScheduleService.h"
#include "zelk/client/resource/ResourceManager.h"
#include "zelk/core/data/parser/CsvDataParser.h"
#include "zelk/core/log/Log.h"
#include "zelk/core/storages/KvStorage.h"

namespace game {
namespace {

using zelk::client::EventManager;
using zelk::client::resource::ResourceManager;
using zelk::core::Log;

std::string Prefix() {
    return std::string(GAME_NAME) + ": ";
}

// The payload of the event demonstration; the listener in SendEvent casts the base message back to
// this type.
struct ScoreEvent : zelk::client::IEventMessage {
    explicit ScoreEvent(int points) : Points(points) {}
    int Points;
};

// The content table content/Config/Levels.csv: a header line, then a row per level.
async::Task<> ReadLevels() {
    auto text = co_await ResourceManager::Instance()->LoadAssetAsync<engine::TextAsset>("Config/Levels");
    // Missing content is logged and not thrown, so Play carries on with its next step.
    if (!text) {
        Log::Error(Prefix() + "the table Config/Levels is not in the content");
        co_return;
    }
    const auto table = zelk::core::CsvDataParser().Parse(text->Text());
    for (const auto& row : table.DataRows()) {
        Log::Info(Prefix() + "level " + std::string(row.GetString("Id")) + " is " +
                  std::string(row.GetString("Name")) + " (" + std::string(row.GetString("Goal")) +
                  " points)");
    }
}

// The content texture content/Textures/Logo.png.
async::Task<> ReadTexture() {
    auto texture = co_await ResourceManager::Instance()->LoadAssetAsync<engine::Texture>("Textures/Logo");
    if (texture) {
        Log::Info(Prefix() + "texture Textures/Logo is " + std::to_string(texture->Width()) + "x" +
                  std::to_string(texture->Height()));
    } else {
        Log::Error(Prefix() + "the texture Textures/Logo is not in the content");
    }
}

// A counter kept in a key-value store in the data folder: one more each launch.
async::Task<> CountLaunches() {
    zelk::core::KvStorage store((engine::Application::PersistentDataPath() / "game.kv").string(), nullptr);
    // The store is initialised before the first read or write.
    co_await store.Init();
    // A missing key counts as 0, so the first launch stores and logs 1, the next one 2.
    store.SetInt("launches", store.GetInt("launches", 0) + 1);
    Log::Info(Prefix() + "launch number " + std::to_string(store.GetInt("launches", 0)));
}

// The listener is registered before the message is posted, so it is in place at delivery. The cast
// to ScoreEvent is valid because the listener is registered for that type alone.
void SendEvent() {
    EventManager::Instance()->AddListener<ScoreEvent>(
        zelk::client::EventListener([](zelk::client::IEventMessage& m) {
            Log::Info(Prefix() + "score event of " + std::to_string(static_cast<ScoreEvent&>(m).Points) +
                      " points");
        }));
    EventManager::Instance()->PostMessage(ScoreEvent(10));  // delivered next frame
}

void StartTimer() {
    // Both variables are static because the callback runs after this function has returned, and so
    // the lambda needs no capture. The callback reads the id that AddTask returned and cancels the
    // timer on its third tick.
    static int ticks = 0;
    static uint32_t timer = 0;
    timer = zelk::client::ScheduleService::Instance()->AddTask(100, 500, [] {
        Log::Info(Prefix() + "timer tick " + std::to_string(++ticks));
        if (ticks == 3)
            zelk::client::ScheduleService::Instance()->CancelTask(timer);
    });
}

}  // namespace

void Entry::Deserialize(const engine::ComponentFields& fields) {
    // The current value serves as the default, so a template without the field keeps 0. Start
    // reads the value once, so a change made after that has no effect on the running Play.
    _runSeconds = fields.Get("runSeconds", _runSeconds);
}

void Entry::Start() {
    Log::Info(Prefix() + "the game has control");
    auto game = Play(_runSeconds);  // holds no pointer to this component: it may outlive it
    (void)game;
}

// Static, with the run time passed by value, so the coroutine uses nothing of the component after
// a suspension.
async::Task<> Entry::Play(float runSeconds) {
    try {
        co_await ReadLevels();
        co_await ReadTexture();
        co_await CountLaunches();
        SendEvent();
        StartTimer();
        EventManager::Instance()->SendMessage(DestroyUILaunchEvent());  // the launch screen goes
        Log::Info(Prefix() + "launch screen removed");
    } catch (const std::exception& e) {
        // An exception skips the remaining steps, the removal of the launch screen included, but
        // the time limit below still applies.
        Log::Exception(Prefix() + "the game failed", e);
    }
    if (runSeconds <= 0)
        co_return;
    try {
        // The delay is given in whole milliseconds with the fraction cut off: 2.5 seconds become
        // 2500.
        co_await zelk::client::Engine::Delay(static_cast<int>(runSeconds * 1000));
    } catch (const async::BrokenPromise&) {
        co_return;  // the engine was torn down first
    }
    Log::Info(Prefix() + "time is up, quitting");
    engine::Application::Quit();
}

}  // namespace game
