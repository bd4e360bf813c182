// Frame time: delta time of the current frame (scaled and unscaled), game time since
// start (scaled), real time, the time scale and the frame count. Advanced by the frame
// loop at the start of each frame.
//
// Thread affinity: main thread only, except `RealtimeSinceStartup`.
#pragma once

#include <cstdint>

namespace engine {

class Time {
public:
    /// Scaled seconds since the previous frame (at most `MaximumDeltaTime` before scaling).
    static float DeltaTime();
    /// Real seconds since the previous frame, clamped to 0 ... `MaximumDeltaTime()`; ignores the time scale.
    static float UnscaledDeltaTime();
    /// Scaled seconds since start: the clock of `WaitForSeconds`.
    static double GameTime();
    /// Sum of the unscaled (clamped) frame deltas since start, in seconds.
    static double UnscaledGameTime();
    /// Seconds of the monotonic clock since the process started.
    static double RealtimeSinceStartup();

    /// The factor from real to game time; 1 by default, 0 pauses scaled time.
    static float TimeScale();
    /// Negative values are clamped to 0.
    static void SetTimeScale(float scale);
    /// The longest frame delta counted, in seconds (1/3 by default), so a stall does not jump the game.
    static float MaximumDeltaTime();
    /// Sets the longest frame delta counted; negative values are clamped to 0.
    static void SetMaximumDeltaTime(float seconds);

    /// Frames started so far; the first frame is 1.
    static int64_t FrameCount();

private:
    friend class FrameLoop;
    static void Advance(float unscaledDelta);
    static void Reset();
};

}  // namespace engine
