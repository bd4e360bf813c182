// Small text helpers shared by the number parsers (Decimal, StringConverter): the white
// space a number may carry around it, and the input as shown in an error message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk::core::detail {

/// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool IsNumberWhite(char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr std::string_view TrimNumberWhite(std::string_view text) noexcept {
    while (!text.empty() && IsNumberWhite(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsNumberWhite(text.back()))
        text.remove_suffix(1);
    return text;
}

/// 'text' in quotes, cut after 64 bytes so that a huge cell cannot flood the log.
inline std::string QuoteInput(std::string_view text) {
    constexpr size_t kMaxShown = 64;
    std::string quoted = "'";
    quoted += text.substr(0, kMaxShown);
    if (text.size() > kMaxShown)
        quoted += "...";
    quoted += "'";
    return quoted;
}

}  // namespace zelk::core::detail
