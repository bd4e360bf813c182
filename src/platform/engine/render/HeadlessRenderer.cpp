/*
 * Draws nothing: it keeps the latest frame and counts frames, so that drawn items can be looked up
 * by path.
 */
#include "platform/engine/render/HeadlessRenderer.h"

namespace engine {

void HeadlessRenderer::Draw(const DrawList& frame) {
    _last = frame;
    ++_frames;
}

// The first match wins; the pointer refers into the kept frame, so use it before the next `Draw`.
const DrawItem* HeadlessRenderer::Find(std::string_view path) const {
    for (const auto& item : _last) {
        if (item.path == path)
            return &item;
    }
    return nullptr;
}

const DrawItem* HeadlessRenderer::Find(std::string_view path, DrawItem::Kind kind) const {
    for (const auto& item : _last) {
        if (item.path == path && item.kind == kind)
            return &item;
    }
    return nullptr;
}

}  // namespace engine
