// Content-Type values: "type/subtype" followed by optional "; name=value" parameters
// (RFC 9110 section 8.3). Validation for outgoing content, media type and charset
// extraction for incoming content. Stateless, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelk::core::detail {

/// True for a non-empty run of token characters (method and header names too).
bool IsToken(std::string_view s);
/// True for "type/subtype" with token characters and well-formed parameters.
bool IsValidMediaType(std::string_view value);
/// The "type/subtype" part, trimmed: "text/html; charset=gbk" -> "text/html".
std::string_view MediaTypeOf(std::string_view value);
/// The charset parameter without quotes, or nullopt.
std::optional<std::string> CharsetOf(std::string_view value);

}  // namespace zelk::core::detail
