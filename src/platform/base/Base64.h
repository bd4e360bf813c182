// Standard Base64 (RFC 4648, with padding), as the build settings and the content tools
// write keys: the encoder, and a decoder that takes the canonical form only.
//
//   std::string text = platformbase::Base64Encode(bytes);
//   std::optional<std::vector<uint8_t>> back = platformbase::Base64Decode(text);
//
// Thread affinity: stateless, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platformbase {

/// Standard Base64 with padding.
std::string Base64Encode(std::span<const uint8_t> bytes);
/// The bytes of canonical standard Base64 (padding present, unused bits zero, no white
/// space); nullopt for any other text.
[[nodiscard]] std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

}  // namespace platformbase
