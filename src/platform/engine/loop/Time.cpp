/*
 * Keeps the frame clock in one shared `Clock`, which `Advance` updates and the getters read, so
 * the values stay the same between two calls of it. The setters change just the scale or the
 * limit, and both take effect at the next `Advance`. Real time bypasses this state.
 */
#include "platform/engine/loop/Time.h"

#include <algorithm>
#include <chrono>

namespace engine {
namespace {

struct Clock {
    float delta = 0;
    float unscaledDelta = 0;
    double gameTime = 0;
    double unscaledGameTime = 0;
    float scale = 1;
    float maximumDelta = 1.0f / 3.0f;
    int64_t frames = 0;
};

Clock& State() {
    static Clock clock;
    return clock;
}

const auto kProcessStart = std::chrono::steady_clock::now();

}  // namespace

float Time::DeltaTime() {
    return State().delta;
}
float Time::UnscaledDeltaTime() {
    return State().unscaledDelta;
}
double Time::GameTime() {
    return State().gameTime;
}
double Time::UnscaledGameTime() {
    return State().unscaledGameTime;
}
double Time::RealtimeSinceStartup() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProcessStart).count();
}
float Time::TimeScale() {
    return State().scale;
}
void Time::SetTimeScale(float scale) {
    State().scale = std::max(0.0f, scale);
}
float Time::MaximumDeltaTime() {
    return State().maximumDelta;
}
void Time::SetMaximumDeltaTime(float seconds) {
    State().maximumDelta = std::max(0.0f, seconds);
}
int64_t Time::FrameCount() {
    return State().frames;
}

void Time::Advance(float unscaledDelta) {
    auto& s = State();
    // Clamped before scaling: with the default limit a 0.5 s stall counts as 1/3 s, which at scale
    // 2 moves game time by 2/3 s.
    s.unscaledDelta = std::clamp(unscaledDelta, 0.0f, s.maximumDelta);
    s.delta = s.unscaledDelta * s.scale;
    s.unscaledGameTime += s.unscaledDelta;
    s.gameTime += s.delta;
    ++s.frames;
}

// Restores the default scale and limit too; `RealtimeSinceStartup` runs on.
void Time::Reset() {
    State() = Clock{};
}

}  // namespace engine
