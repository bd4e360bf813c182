// Decoding of a text file's bytes to UTF-8: a leading byte-order mark picks UTF-8,
// UTF-16 (LE/BE) or UTF-32 (LE/BE) and is removed; without one the bytes are UTF-8 and
// are kept as they are. Ill-formed UTF-16/32 units become U+FFFD. Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zelk::core::detail {

std::string DecodeText(std::span<const uint8_t> bytes);

}  // namespace zelk::core::detail
