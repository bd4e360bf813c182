// The engine's boundary for callbacks it runs (component callbacks, pumps, posted work):
// an error is written to the engine's exception log and the frame goes on.
#pragma once

#include <exception>

#include "platform/engine/Debug.h"

namespace engine::detail {

template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
        Debug::LogException(std::current_exception());
    }
}

}  // namespace engine::detail
