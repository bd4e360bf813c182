// Frame read-back on its own: the capture holds the drawn pixels at the output's size,
// and a due screenshot is a PNG of that size and those pixels.
#include "platform/engine/render/window/FrameCapturer.h"

#include <SDL_image.h>

#include "platform/engine/EngineFixture.h"
#include "platform/engine/render/window/SdlDraw.h"
#include "platform/engine/render/window/SoftwareTarget.h"
#include "support/ScratchDir.h"

namespace engine::window {
namespace {

// Each test calls Draw() and then AfterDraw() itself, because the capturer works on the pixels the
// renderer holds at that moment.
class FrameCapturerTest : public engine::testing::EngineTest {
protected:
    // A black 64 x 32 frame with a red square at (8, 4), 10 pixels a side.
    void Draw() {
        target.Clear();
        // The square covers x 8 to 17 and y 4 to 13, so (17, 13) is its last red pixel and (18, 4)
        // the first black one to its right.
        FillRect(target.renderer, {8, 4, 10, 10}, {1, 0, 0, 1});
    }

    testing::SoftwareTarget target{64, 32};
    zelk::core::test::ScratchDir scratch;
};

TEST_F(FrameCapturerTest, TheNextFrameIsReadBackAtTheOutputsSize) {
    FrameCapturer capturer;
    Draw();
    capturer.AfterDraw(target.renderer);
    EXPECT_TRUE(capturer.Last().Empty()) << "nothing asked for";

    capturer.CaptureNextFrame();
    Draw();
    capturer.AfterDraw(target.renderer);
    const FrameCapture& frame = capturer.Last();
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.height, 32);
    EXPECT_EQ(frame.rgba.size(), 64u * 32 * 4);
    EXPECT_EQ(frame.At(8, 4), (Color{1, 0, 0, 1}));
    EXPECT_EQ(frame.At(17, 13), (Color{1, 0, 0, 1}));
    EXPECT_EQ(frame.At(18, 4), (Color{0, 0, 0, 1}));
    EXPECT_EQ(frame.At(-1, 0), (Color{0, 0, 0, 1})) << "outside is black";
}

TEST_F(FrameCapturerTest, ADueScreenshotIsAPngOfTheFrame) {
    const auto later = scratch.Path() / "later.png";
    const auto now = scratch.Path() / "now.png";
    FrameCapturer waiting;
    // Two capturers see the same frame, so the delay alone, 3600 against 0, decides which file
    // appears.
    waiting.ScheduleScreenshot(later, 3600);
    FrameCapturer capturer;
    capturer.ScheduleScreenshot(now, 0);
    Draw();
    waiting.AfterDraw(target.renderer);
    capturer.AfterDraw(target.renderer);
    EXPECT_FALSE(std::filesystem::exists(later)) << "not due for an hour";
    ASSERT_TRUE(std::filesystem::exists(now));
    EXPECT_TRUE(Logged(LogType::Log, "Screenshot written to " + now.string()));

    SDL_Surface* png = IMG_Load(now.c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    // RGBA32 lays the bytes out as R, G, B, A in memory whatever format the PNG was loaded in,
    // which the checks on px[0] and px[1] rely on.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0));
    SDL_FreeSurface(png);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 64);
    EXPECT_EQ(rgba->h, 32);
    // Pixel (9, 5), inside the square: five rows down by pitch, which may be wider than 64 * 4
    // bytes, then nine pixels of four bytes.
    const auto* px = static_cast<const uint8_t*>(rgba->pixels) + 5 * rgba->pitch + 9 * 4;
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);

    // Written once: a later frame leaves the file alone.
    std::filesystem::remove(now);
    // The file was removed and nothing new was scheduled, so finding it again would mean a second
    // write.
    capturer.AfterDraw(target.renderer);
    EXPECT_FALSE(std::filesystem::exists(now));
}

TEST_F(FrameCapturerTest, NothingCapturedOrAnUnwritablePathIsALoggedFalse) {
    EXPECT_FALSE(SavePng(FrameCapture{}, scratch.Path() / "empty.png"));
    EXPECT_TRUE(Logged(LogType::Error, "nothing was captured"));
    Draw();
    const FrameCapture frame = FrameCapturer::Read(target.renderer);
    // The frame itself is good here; the write fails because the folders "no" and "such" were not
    // created.
    EXPECT_FALSE(SavePng(frame, scratch.Path() / "no" / "such" / "folder.png"));
    EXPECT_TRUE(Logged(LogType::Error, "Screenshot: cannot write"));
}

}  // namespace
}  // namespace engine::window
