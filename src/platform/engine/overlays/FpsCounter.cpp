/*
 * Counts frames until the sampling interval has passed, then turns the count into a rate, adds it
 * to a bounded history and refreshes the text. Between samples the text is left alone.
 */
#include "platform/engine/overlays/FpsCounter.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/engine/loop/Time.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/ComponentFields.h"
#include "platform/engine/ui/Text.h"

namespace engine {

std::string FpsCounter::Display() const {
    static const char* const levels[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
    std::string out = fmt::format("FPS {:.0f}", _fps);
    if (_history.empty())
        return out;
    // The floor of 1 keeps the division below away from zero when all samples are tiny.
    const float top = std::max(*std::max_element(_history.begin(), _history.end()), 1.0f);
    out += ' ';
    for (float sample : _history) {
        // With samples 30 and 60, `top` is 60: 30 gives 3.5, rounded to level 4, and 60 gives
        // level 7, the full bar.
        const int level = std::clamp(static_cast<int>(std::lround(sample / top * 7.0f)), 0, 7);
        out += levels[level];
    }
    return out;
}

void FpsCounter::Update() {
    _elapsed += Time::UnscaledDeltaTime();
    ++_frames;
    if (_elapsed < _interval)
        return;
    _fps = static_cast<float>(_frames) / _elapsed;
    _history.push_back(_fps);
    while (_history.size() > _historySize)
        _history.pop_front();
    _elapsed = 0;
    _frames = 0;
    if (auto* text = GetComponent<Text>())
        text->SetText(Display());
}

void FpsCounter::Deserialize(const ComponentFields& fields) {
    // The lower bound keeps `_elapsed` above zero when `Update` divides by it.
    _interval = std::max(fields.Get("interval", _interval), 0.01f);
    _historySize = std::max<std::size_t>(fields.Get<std::size_t>("history", _historySize), 1);
}

}  // namespace engine
