// The CPU dissolve on its own: which pixels go, which take the edge (or ramp) colour and
// which keep the tinted image, by the noise under them and the dissolve amount.
#include "platform/engine/render/window/Dissolve.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace engine::window {
namespace {

constexpr uint8_t Byte(float v) {
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

TEST(Dissolve, NoiseBelowTheAmountGoesTheBandAboveTakesTheEdgeTheRestIsTinted) {
    // One row of four pixels over noise 0.2, 0.5, 0.55 and 0.9 (red channel).
    const std::array<uint8_t, 16> noise{Byte(0.2f),  0, 0, 255, Byte(0.5f), 0, 0, 255,
                                        Byte(0.55f), 0, 0, 255, Byte(0.9f), 0, 0, 255};
    const std::array<uint8_t, 16> image{200, 100, 50, 255, 200, 100, 50, 255,
                                        200, 100, 50, 255, 200, 100, 50, 128};
    const PixelView noiseView{noise.data(), 4, 1, 16};
    const PixelView imageView{image.data(), 4, 1, 16};
    const Color edge{0, 1, 0, 1};
    const Color tint{0.5f, 1, 1, 1};

    struct Case {
        float amount;
        std::array<char, 4> expected;  // g: gone, e: edge, k: kept
    };
    const Case cases[] = {
        {0.0f, {'k', 'k', 'k', 'k'}},
        {0.45f, {'g', 'e', 'k', 'k'}},         // 0.5 is within the 0.08 band above 0.45, 0.55 not
        {128 / 255.0f, {'g', 'e', 'e', 'k'}},  // noise equal to the amount stays, as edge
        {0.85f, {'g', 'g', 'g', 'e'}},
        {1.0f, {'g', 'g', 'g', 'g'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "amount " << c.amount);
        std::array<uint8_t, 16> out{};
        DissolvePixels(imageView, noiseView, {}, {c.amount, edge, tint}, 4, 1, out.data(), 16);
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x);
            const uint8_t* px = &out[x * 4];
            const uint8_t alpha = image[x * 4 + 3];
            switch (c.expected[x]) {
                case 'g':
                    EXPECT_EQ(px[3], 0);
                    break;
                case 'e':
                    EXPECT_EQ(px[0], 0);
                    EXPECT_EQ(px[1], 255);
                    EXPECT_EQ(px[2], 0);
                    EXPECT_EQ(px[3], alpha);
                    break;
                default:
                    EXPECT_EQ(px[0], 100);  // 200 * 0.5
                    EXPECT_EQ(px[1], 100);
                    EXPECT_EQ(px[2], 50);
                    EXPECT_EQ(px[3], alpha);
                    break;
            }
        }
    }
}

TEST(Dissolve, TheRampColoursTheEdgeByDepthAndNoImageIsWhite) {
    // Noise 0.5 everywhere; the amount puts the pixel at a quarter and at three quarters
    // of the edge band; the ramp is black on its left half and white on its right.
    const std::array<uint8_t, 4> noise{Byte(0.5f), 0, 0, 255};
    const std::array<uint8_t, 8> ramp{0, 0, 0, 255, 255, 255, 255, 255};
    for (const auto& [amount, value] :
         {std::pair{0.5f - 0.02f, uint8_t{0}}, std::pair{0.5f - 0.06f, uint8_t{255}}}) {
        SCOPED_TRACE(testing::Message() << "amount " << amount);
        std::array<uint8_t, 4> out{};
        DissolvePixels({}, {noise.data(), 1, 1, 4}, {ramp.data(), 2, 1, 8},
                       {amount, Color{1, 0, 0, 1}, Color{}}, 1, 1, out.data(), 4);
        EXPECT_EQ(out[0], value);
        EXPECT_EQ(out[1], value);
        EXPECT_EQ(out[3], 255);
    }
    // Below the band, without an image: white times the tint.
    std::array<uint8_t, 4> out{};
    DissolvePixels({}, {noise.data(), 1, 1, 4}, {}, {0.1f, Color{}, Color{0, 0.5f, 1, 1}}, 1, 1, out.data(),
                   4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 127);
    EXPECT_EQ(out[2], 255);
}

TEST(Dissolve, WithoutNoiseTheHashSpreadsOverTheRange) {
    // Half the pixels of a large area go at 0.5, give or take a few percent.
    constexpr int kSide = 64;
    std::array<uint8_t, kSide * kSide * 4> out{};
    DissolvePixels({}, {}, {}, {0.5f, Color{}, Color{}}, kSide, kSide, out.data(), kSide * 4);
    int gone = 0;
    for (int i = 0; i < kSide * kSide; ++i)
        gone += out[i * 4 + 3] == 0 ? 1 : 0;
    EXPECT_NEAR(gone, kSide * kSide / 2, kSide * kSide / 20);
}

}  // namespace
}  // namespace engine::window
