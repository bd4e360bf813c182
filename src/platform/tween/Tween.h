// Tweens: a float moved from a start to an end value over a duration along an easing
// curve, handing every intermediate value to a setter. A tween started with `To` is
// driven by the frame loop as a routine of a host component: from the next frame on it
// advances by each frame's scaled delta time, so pausing the game (time scale 0) pauses it.
//
//   auto t = tween::Tween::To(*host, bar->Fill(), 0.35f, 0.25f, [bar](float v) { bar->SetFill(v); });
//   ...
//   t->Stop();        // stays where it is: the setter is not called again
//
// A tween ends when it reaches its end value (the setter's last call gets exactly the end
// value), when it is stopped, or when its host component is destroyed; `IsPlaying` is
// false from then on. A tween made with the constructor is stepped by hand with `Advance`
// (tools, tests). A throwing setter ends a frame-driven tween; the engine logs the error.
//
// Thread affinity: main thread only (the host's routines run there).
#pragma once

#include <functional>
#include <memory>

#include "platform/tween/Ease.h"

namespace engine {
class Component;
}

namespace tween {

class Tween {
public:
    /// Receives every value the tween computes, on the thread that advances it (the main thread for a tween
    /// started with `To`).
    using Setter = std::function<void(float)>;

    /// A tween that is not driven by anything until `Advance` is called. A duration of 0
    /// or less reaches the end on the first `Advance`.
    Tween(float from, float to, float duration, Setter setter, Ease ease = DefaultEase);

    /// Starts a tween on the frame loop, hosted by `host`.
    static std::shared_ptr<Tween> To(engine::Component& host, float from, float to, float duration,
                                     Setter setter, Ease ease = DefaultEase);

    /// Moves `seconds` further along and hands the new value to the setter. Returns
    /// whether the tween still runs afterwards. Does nothing once it has ended.
    bool Advance(float seconds);
    /// Ends the tween where it is.
    void Stop();

    /// True until the tween reaches its end value, is stopped, or loses its host component.
    bool IsPlaying() const { return _playing; }
    /// The value last handed to the setter (the start value before the first step).
    float Value() const { return _value; }
    /// Seconds advanced so far (scaled game time for a frame-driven tween); the last step may take it
    /// past `Duration()`.
    float Elapsed() const { return _elapsed; }
    /// The duration given at construction, in seconds.
    float Duration() const { return _duration; }

private:
    float _from;
    float _to;
    float _duration;
    float _elapsed = 0.0f;
    float _value;
    Ease _ease;
    Setter _setter;
    bool _playing = true;
};

}  // namespace tween
