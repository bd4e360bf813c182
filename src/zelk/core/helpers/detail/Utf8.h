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
constexpr size_t EncodeUtf16Unit(char16_t unit, char out[3]) noexcept {
    char32_t c = unit;
    if (c >= 0xD800 && c <= 0xDFFF)
        c = 0xFFFD;
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

/// One UTF-16 code unit as UTF-8, held by value (a separator, say).
class Utf8Unit {
public:
    explicit constexpr Utf8Unit(char16_t unit) noexcept : _size(EncodeUtf16Unit(unit, _bytes)) {}
    constexpr std::string_view View() const noexcept { return {_bytes, _size}; }

private:
    char _bytes[3] = {};
    size_t _size;
};

/// Decodes the character at the start of `text`. Returns its length in bytes (1 to 4) and
/// sets `codePoint`; an ill-formed start decodes as U+FFFD of length 1 or more (the
/// maximal ill-formed prefix); an empty text returns 0.
size_t DecodeUtf8(std::string_view text, char32_t& codePoint) noexcept;

}  // namespace zelk::core::detail
