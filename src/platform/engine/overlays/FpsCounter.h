// The frame-rate counter overlay: measures frames per second over a sampling interval of
// real (unscaled) time, keeps the recent samples for a graph, and shows
// "FPS <n>" with a bar graph of the samples in the text element on its object.
// Document fields: "interval" (seconds per sample, default 0.5), "history" (samples kept,
// default 30).
//
// Thread affinity: main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "platform/engine/objects/Component.h"

namespace engine {

class FpsCounter : public Component {
public:
    /// The resource path of the overlay's template.
    static constexpr const char* TemplatePath = "Engine/FpsCounter";

    /// The last sample (0 before the first one).
    float Fps() const { return _fps; }
    /// The recent samples in frames per second, oldest first, at most "history" of them.
    const std::deque<float>& History() const { return _history; }
    /// "FPS 60" and the graph of the history.
    std::string Display() const;

    void Update() override;
    void Deserialize(const ComponentFields& fields) override;

private:
    float _interval = 0.5f;
    std::size_t _historySize = 30;
    float _elapsed = 0;
    int _frames = 0;
    float _fps = 0;
    std::deque<float> _history;
};

}  // namespace engine
