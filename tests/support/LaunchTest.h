// A fresh application per test for the launch: the client fixture with the demo's built-in
// resources (launch scene, language tables), empty player preferences, and launch tasks
// chosen by the test (`tasks`) instead of the real launch list.
//
//   class ScreenTest : public zelk::client::test::LaunchTest {};
//   TEST_F(ScreenTest, X) { UILaunch* view = LoadLaunchScene(); ... }
//
// Waits step frames of `step` game seconds with a short real pause, so HTTP exchanges with
// local servers complete while game time runs fast.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "launcher/fsm/launch/LaunchOutcome.h"
#include "launcher/fsm/launch/tasks/InitGame.h"
#include "launcher/ui/UIEnter.h"
#include "launcher/ui/uilaunch/UILaunch.h"
#include "platform/engine/app/PlayerPrefs.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/scenes/Scene.h"
#include "support/ClientTest.h"
#include "support/Frames.h"
#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/tasks/ITask.h"

namespace zelk::client::test {

class LaunchTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        auto settings = Settings();
        settings.resourcesPath = DemoResources();
        settings.engineResourcesPath = DemoResources() / ".." / ".." / ".." / "resources" / "engine";
        engine::Application::Configure(settings);
        engine::PlayerPrefs::DeleteAll();
        LaunchOutcome::Reset();
        UIEnter::SetTaskSource([this](core::TaskExecutor& executor) {
            for (const auto& task : tasks)
                executor.AddTask(task);
        });
    }
    void TearDown() override {
        UIEnter::SetTaskSource(nullptr);
        engine::Application::SetReachabilityOverride(std::nullopt);
        ClientTest::TearDown();
    }

    static std::filesystem::path DemoResources() {
        return (std::filesystem::path(ZELK_TEST_DATA_DIR) / ".." / ".." / "demo" / "builtin" / "Resources")
            .lexically_normal();
    }

    /// Loads the demo's launch scene and runs frames until its UIEnter has started.
    UILaunch* LoadLaunchScene() {
        auto load = engine::SceneManager::LoadSceneAsync("Launch");
        EXPECT_TRUE(load);
        FramesUntil([] { return engine::GameObject::Find("UILaunch") != nullptr; }, 10);
        Frame();
        engine::GameObject* screen = engine::GameObject::Find("UILaunch");
        return screen != nullptr ? screen->GetComponent<UILaunch>() : nullptr;
    }

    /// The framework as InitGame leaves it, without the screen.
    static void StartFramework() {
        auto started = InitGame().Run();
        ASSERT_TRUE(started.IsCompleted());
        ASSERT_TRUE(started.Get());
    }

    /// One frame of `seconds` game time.
    static void Frame(float seconds = 1.0f / 60) { engine::FrameLoop::Step(seconds); }
    /// Frames of `step` game seconds until `done` holds or `wallSeconds` of real time passed.
    static bool FramesUntil(const std::function<bool()>& done, double wallSeconds = 20, float step = 0.05f) {
        return zelk::test::FramesUntil(done, wallSeconds, step);
    }
    /// Frames for `gameSeconds` of game time.
    static void FramesFor(float gameSeconds, float step = 0.05f) {
        for (float t = 0; t < gameSeconds; t += step)
            Frame(step);
    }

    std::vector<std::shared_ptr<core::ITask>> tasks;
};

}  // namespace zelk::client::test
