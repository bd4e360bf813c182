// Response text: the body decoded from the charset of its Content-Type to UTF-8 (ICU
// converters); UTF-8 when no charset is given or the charset is unknown. A leading
// byte-order mark of the charset is dropped. Stateless, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zelk::core::detail {

std::string DecodeText(std::span<const uint8_t> body, const std::optional<std::string>& charset);

}  // namespace zelk::core::detail
