// Easing curves: maps the fraction of a tween's duration that has passed (0 to 1) to the
// fraction of the way from start to end value. Every curve starts at 0 and ends at 1.
//
//   float eased = tween::Evaluate(tween::Ease::OutQuad, 0.5f);   // 0.75
//
// Thread affinity: pure functions, any thread.
#pragma once

namespace tween {

enum class Ease : int {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
};

/// The curve a tween uses when none is given: fast start, gentle arrival.
inline constexpr Ease DefaultEase = Ease::OutQuad;

/// The eased fraction for `t`; `t` is clamped to [0, 1] first.
float Evaluate(Ease ease, float t);

}  // namespace tween
