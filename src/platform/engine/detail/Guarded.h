// The engine's boundary for callbacks it runs (component callbacks, pumps, posted work):
// an error is written to the engine's exception log and the frame goes on.
#pragma once

#include <exception>

#include "platform/engine/app/Debug.h"

namespace engine::detail {

/// Runs `f`; false when it threw (the error is logged).
template <class F>
bool Guarded(F&& f) {
    try {
        f();
        return true;
    } catch (...) {
        Debug::LogException(std::current_exception());
        return false;
    }
}

}  // namespace engine::detail
