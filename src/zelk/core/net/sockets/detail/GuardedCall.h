// GuardedCall: runs a user callback at a boundary where its error must not escape (a
// dispatcher's job, an I/O completion). An error is logged with the callback's name and
// dropped.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "zelk/core/log/Log.h"

namespace zelk::core::detail {

template <class F>
void GuardedCall(std::string_view name, F&& fn) noexcept {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Exception(std::string(name) + " failed: ", e);
    } catch (...) {
        Log::Error(std::string(name) + " failed with an unknown error");
    }
}

}  // namespace zelk::core::detail
