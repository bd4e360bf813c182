// UTF-8 helpers of the conversion and table code: a fast validity check (so that valid
// input can be used in place, leaving StringUtils::BytesToString for the repair of
// ill-formed input) and single UTF-16 code units to and from UTF-8. Stateless; safe from
// any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zelk::core::detail {

/// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values above
/// U+10FFFF).
bool IsValidUtf8(std::string_view text) noexcept;
inline bool IsValidUtf8(std::span<const uint8_t> bytes) noexcept {
    return IsValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

/// The UTF-8 form of one UTF-16 code unit (1 to 3 bytes); a lone surrogate, which UTF-8
/// cannot carry, is written as U+FFFD. Returns the byte count written to `out`.
size_t EncodeUtf16Unit(char16_t unit, char out[3]) noexcept;
std::string Utf16UnitToUtf8(char16_t unit);

/// Decodes the character at the start of `text`. Returns its length in bytes (1 to 4) and
/// sets `codePoint`; an ill-formed start decodes as U+FFFD of length 1 or more (the
/// maximal ill-formed prefix); an empty text returns 0.
size_t DecodeUtf8(std::string_view text, char32_t& codePoint) noexcept;

}  // namespace zelk::core::detail
