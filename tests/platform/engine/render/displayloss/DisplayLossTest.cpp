// A display that goes away under the window renderer. Its own binary: once a display
// connection broke, the process can open no other window (SDL keeps the broken device).
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/engine/AppFixture.h"
#include "platform/engine/render/HeadlessRenderer.h"
#include "platform/engine/render/WindowRenderer.h"
#include "platform/engine/resources/ObjectTemplate.h"
#include "support/XvfbDisplay.h"

namespace engine {
namespace {

class DisplayLoss : public testing::AppTest {};

TEST_F(DisplayLoss, LoggedAndHandedOverToTheFallbackWithoutACrash) {
    zelk::test::XvfbDisplay display("800x600x24");
    if (!display.Ok())
        GTEST_SKIP() << display.Error();
    auto headless = std::make_shared<HeadlessRenderer>();
    WindowRenderer::Options options;
    options.software = true;
    options.width = 320;
    options.height = 240;
    options.fallback = [headless] { return headless; };
    auto window = WindowRenderer::Create(std::move(options));
    ASSERT_NE(window, nullptr);
    Renderer::Install(window);
    auto layout = Resources::Load<ObjectTemplate>("Engine/Launch/LaunchScreen");
    ASSERT_NE(layout, nullptr);
    layout->Instantiate();
    FrameLoop::Step(0.016f);

    display.Stop();
    for (int i = 0; i < 5; ++i)
        FrameLoop::Step(0.016f);
    EXPECT_TRUE(window->DisplayLost());
    EXPECT_TRUE(Logged(LogType::Error, "the display connection was lost"));
    EXPECT_EQ(Renderer::Installed(), headless);
    EXPECT_GT(headless->FrameCount(), 0);
    EXPECT_NE(headless->Find("LaunchScreen/Progress/Bar"), nullptr);

    // No new window on the broken device: a clean refusal the caller can act on.
    std::string why;
    EXPECT_EQ(WindowRenderer::Create(WindowRenderer::Options{}, &why), nullptr);
    EXPECT_NE(why.find("lost earlier"), std::string::npos) << why;
    window.reset();  // tear-down leaves the broken connection alone
}

}  // namespace
}  // namespace engine
