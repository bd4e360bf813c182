/*
 * Checks easing curves on their own first, then tweens advanced by hand, then tweens driven by the
 * frame loop. The hand-driven tests pass the elapsed seconds to Advance and read the setter's
 * calls from a vector. The frame loop tests let FrameLoop::Step do the advancing, so the time
 * scale and the life of the host object come into play.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/EngineFixture.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/loop/Time.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/objects/Object.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tween.h"

namespace tween {
namespace {

TEST(Ease, EveryCurveRunsFromZeroToOneAndClampsItsInput) {
    // Listed by hand, so a new curve is covered only once it is added here.
    const Ease all[] = {Ease::Linear,   Ease::InQuad,     Ease::OutQuad, Ease::InOutQuad, Ease::InCubic,
                        Ease::OutCubic, Ease::InOutCubic, Ease::InSine,  Ease::OutSine,   Ease::InOutSine};
    for (Ease ease : all) {
        SCOPED_TRACE(static_cast<int>(ease));
        EXPECT_FLOAT_EQ(Evaluate(ease, 0.0f), 0.0f);
        EXPECT_NEAR(Evaluate(ease, 1.0f), 1.0f, 1e-6);
        EXPECT_FLOAT_EQ(Evaluate(ease, -3.0f), Evaluate(ease, 0.0f));
        EXPECT_FLOAT_EQ(Evaluate(ease, 7.0f), Evaluate(ease, 1.0f));
        float previous = 0.0f;
        for (int i = 1; i <= 20; ++i) {  // every curve moves forwards only
            const float v = Evaluate(ease, static_cast<float>(i) / 20.0f);
            // The slack absorbs float rounding between neighbouring samples, which lie 0.05 apart.
            EXPECT_GE(v, previous - 1e-6f);
            previous = v;
        }
    }
    // The midpoint tells the curves apart, which the shared end checks cannot: 1 - 0.5 * 0.5 =
    // 0.75 against 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(Evaluate(Ease::InQuad, 0.5f), 0.25f);
}

TEST(Tween, AdvanceEasesTowardsTheEndAndEndsExactlyThere) {
    std::vector<float> seen;
    Tween t(
        0.2f, 0.6f, 1.0f, [&](float v) { seen.push_back(v); }, Ease::Linear);
    EXPECT_FLOAT_EQ(t.Value(), 0.2f);
    EXPECT_TRUE(t.Advance(0.25f));
    // A quarter of the way from 0.2 to 0.6: 0.2 + 0.25 * 0.4 = 0.3.
    EXPECT_FLOAT_EQ(t.Value(), 0.3f);
    EXPECT_FALSE(t.Advance(0.9f));  // past the end: clamps to the end value
    EXPECT_FALSE(t.IsPlaying());
    // Two calls in all: construction made none, and the overshooting step delivered the end value
    // once.
    EXPECT_EQ(seen, (std::vector<float>{0.3f, 0.6f}));
    EXPECT_FALSE(t.Advance(1.0f));  // nothing after the end
    EXPECT_EQ(seen.size(), 2u);
}

TEST(Tween, StopLeavesTheValueWhereItIsAndZeroDurationJumps) {
    std::vector<float> seen;
    Tween t(
        1.0f, 0.0f, 2.0f, [&](float v) { seen.push_back(v); }, Ease::Linear);
    t.Advance(0.5f);
    t.Stop();
    EXPECT_FALSE(t.Advance(0.5f));
    // 0.5 s of 2 s going down from 1 gives 0.75; the step after Stop adds no call.
    EXPECT_EQ(seen, (std::vector<float>{0.75f}));
    EXPECT_FLOAT_EQ(t.Value(), 0.75f);

    Tween jump(0.0f, 1.0f, 0.0f, [&](float v) { seen.push_back(v); });
    // Even a step of zero seconds must deliver the end value when the duration is zero.
    EXPECT_FALSE(jump.Advance(0.0f));
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
}

class FrameTween : public engine::testing::EngineTest {};

TEST_F(FrameTween, RunsOnTheFrameLoopFromTheNextFrameInScaledTime) {
    auto* host = engine::GameObject::Create("Host")->AddComponent<engine::Component>();
    std::vector<float> seen;
    auto t = Tween::To(
        *host, 0.0f, 1.0f, 0.5f, [&](float v) { seen.push_back(v); }, Ease::Linear);
    EXPECT_TRUE(seen.empty());  // nothing at once
    engine::FrameLoop::Step(0.1f);
    ASSERT_EQ(seen.size(), 1u);
    // One step of 0.1 s out of 0.5 s gives 0.2.
    EXPECT_NEAR(seen[0], 0.2f, 1e-5);
    engine::Time::SetTimeScale(0.0f);  // paused game: the tween waits
    engine::FrameLoop::Step(0.1f);
    EXPECT_NEAR(t->Value(), 0.2f, 1e-5);
    engine::Time::SetTimeScale(1.0f);
    // One second in total, well over the 0.4 s still left, so the tween ends inside the loop.
    for (int i = 0; i < 10; ++i)
        engine::FrameLoop::Step(0.1f);
    EXPECT_FALSE(t->IsPlaying());
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
    const auto calls = seen.size();
    engine::FrameLoop::Step(0.1f);
    EXPECT_EQ(seen.size(), calls);
}

TEST_F(FrameTween, EndsWithItsHostAndWhenStopped) {
    auto* object = engine::GameObject::Create("Host");
    auto* host = object->AddComponent<engine::Component>();
    int calls = 0;
    auto stopped = Tween::To(*host, 0.0f, 1.0f, 1.0f, [&](float) { ++calls; });
    auto orphan = Tween::To(*host, 0.0f, 1.0f, 1.0f, [&](float) { ++calls; });
    engine::FrameLoop::Step(0.1f);
    EXPECT_EQ(calls, 2);
    stopped->Stop();
    engine::FrameLoop::Step(0.1f);
    // Only the tween that was not stopped adds a call: 2 + 1 = 3.
    EXPECT_EQ(calls, 3);
    engine::Object::Destroy(object);
    engine::FrameLoop::Step(0.1f);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(orphan->IsPlaying());
}

}  // namespace
}  // namespace tween
