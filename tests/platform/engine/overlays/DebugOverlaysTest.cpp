/*
 * Tests two debug components and the call that makes both of them. One component keeps the latest
 * log lines, the other measures the frame rate. Each test of a component puts a Text on the same
 * object, drives frames by hand with FrameLoop::Step and then reads what reached that Text.
 */
#include <string>
#include <vector>

#include "platform/engine/AppFixture.h"
#include "platform/engine/app/Debug.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/overlays/DebugConsole.h"
#include "platform/engine/overlays/DebugOverlays.h"
#include "platform/engine/overlays/FpsCounter.h"
#include "platform/engine/scenes/Scene.h"
#include "platform/engine/ui/Text.h"

namespace engine {
namespace {

using DebugOverlaysTest = testing::AppTest;

TEST_F(DebugOverlaysTest, ConsoleKeepsTheLastLinesAndShowsThem) {
    auto* object = GameObject::Create("Console");
    auto* text = object->AddComponent<Text>();
    auto* console = object->AddComponent<DebugConsole>();
    console->SetCapacity(3);
    for (int i = 1; i <= 5; ++i)
        Debug::Log("line " + std::to_string(i));
    Debug::LogWarning("careful");

    EXPECT_EQ(console->Lines(),
              (std::vector<std::string>{"[Log] line 4", "[Log] line 5", "[Warning] careful"}));
    FrameLoop::Step(0.016f);
    EXPECT_EQ(text->GetText(), "[Log] line 4\n[Log] line 5\n[Warning] careful");
}

TEST_F(DebugOverlaysTest, FpsCounterSamplesFramesOverItsInterval) {
    auto* object = GameObject::Create("Fps");
    auto* text = object->AddComponent<Text>();
    auto* fps = object->AddComponent<FpsCounter>();
    for (int i = 0; i < 30; ++i)
        FrameLoop::Step(0.02f);  // 50 frames a second, 0.6 s

    EXPECT_NEAR(fps->Fps(), 50.0f, 0.5f);
    // After 30 * 0.02 = 0.6 s there is exactly one sample, so the sampling interval has run out
    // once and not twice.
    EXPECT_EQ(fps->History().size(), 1u);
    EXPECT_TRUE(text->GetText().starts_with("FPS 50")) << text->GetText();
}

TEST_F(DebugOverlaysTest, ShowMakesBothOverlaysFromTheEngineTemplatesAndKeepsThem) {
    const auto made = DebugOverlays::Show();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[0]->GetComponent<DebugConsole>(), nullptr);
    EXPECT_NE(made[1]->GetComponent<FpsCounter>(), nullptr);
    // Overlays in this scene outlive the loading of another scene.
    for (auto* overlay : made)
        EXPECT_EQ(overlay->GetScene(), SceneManager::DontDestroyOnLoadScene());
    EXPECT_EQ(made[0]->GetComponent<DebugConsole>()->Capacity(), 100u);

    Debug::Log("seen by the overlay");
    EXPECT_EQ(made[0]->GetComponent<DebugConsole>()->Lines().back(), "[Log] seen by the overlay");
}

TEST_F(DebugOverlaysTest, ShowWithoutTheTemplatesMakesNothingAndSaysSo) {
    auto s = Settings();
    // The resource path now names a folder without templates; it must be configured before Show
    // looks them up.
    s.engineResourcesPath = root / "none";
    Application::Configure(s);
    EXPECT_TRUE(DebugOverlays::Show().empty());
    EXPECT_TRUE(Logged(LogType::Warning, "Debug overlay template not found: Engine/DebugConsole"));
}

}  // namespace
}  // namespace engine
