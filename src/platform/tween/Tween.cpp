#include "platform/tween/Tween.h"

#include <utility>

#include "platform/engine/loop/Routine.h"
#include "platform/engine/loop/Time.h"
#include "platform/engine/objects/Component.h"

namespace tween {

namespace {

// Ends the tween however its routine ends (done, stopped, host destroyed).
class StopOnExit {
public:
    explicit StopOnExit(Tween& tween) : _tween(tween) {}
    ~StopOnExit() { _tween.Stop(); }

private:
    Tween& _tween;
};

// Holds the tween for as long as the routine runs, so a caller may drop its handle.
engine::Routine Drive(std::shared_ptr<Tween> tween) {
    const StopOnExit guard(*tween);  // a named local: GCC 12 mishandles braced temporaries here
    co_yield engine::NextFrame();
    while (tween->Advance(engine::Time::DeltaTime()))
        co_yield engine::NextFrame();
}

}  // namespace

Tween::Tween(float from, float to, float duration, Setter setter, Ease ease)
    : _from(from), _to(to), _duration(duration), _value(from), _ease(ease), _setter(std::move(setter)) {}

std::shared_ptr<Tween> Tween::To(engine::Component& host, float from, float to, float duration, Setter setter,
                                 Ease ease) {
    auto tween = std::make_shared<Tween>(from, to, duration, std::move(setter), ease);
    host.StartRoutine(Drive(tween));
    return tween;
}

bool Tween::Advance(float seconds) {
    if (!_playing)
        return false;
    _elapsed += seconds;
    const bool done = _duration <= 0.0f || _elapsed >= _duration;
    _value = done ? _to : _from + (_to - _from) * Evaluate(_ease, _elapsed / _duration);
    if (done)
        _playing = false;
    if (_setter)
        _setter(_value);
    return _playing;
}

void Tween::Stop() {
    _playing = false;
}

}  // namespace tween
