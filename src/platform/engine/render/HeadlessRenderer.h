// A renderer that draws nothing and keeps what it was given: the last frame and the number
// of frames drawn. For tests and for runs without a terminal.
//
// Thread affinity: main thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/engine/render/Renderer.h"

namespace engine {

class HeadlessRenderer : public Renderer {
public:
    void Draw(const DrawList& frame) override;

    /// The draw list of the last `Draw` call; empty before the first.
    const DrawList& LastFrame() const { return _last; }
    /// How many times `Draw` ran.
    int64_t FrameCount() const { return _frames; }
    /// The first item of the last frame whose path is `path`, or null.
    const DrawItem* Find(std::string_view path) const;
    /// The first item of that kind whose path is `path`, or null.
    const DrawItem* Find(std::string_view path, DrawItem::Kind kind) const;

private:
    DrawList _last;
    int64_t _frames = 0;
};

}  // namespace engine
