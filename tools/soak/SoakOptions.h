// Command-line helpers shared by the soak programs.
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>

namespace zelk::soak {

/// The whole of `text` as a number of type T; false (and `out` unspecified) otherwise.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace zelk::soak
