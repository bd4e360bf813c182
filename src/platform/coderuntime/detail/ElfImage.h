// A check that bytes are a complete shared library of this machine, so that the dynamic
// loader never maps a segment past the end of the image (which would fault on first touch
// instead of failing the load).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace coderuntime::detail {

/// Empty when `bytes` is a 64-bit little-endian ELF shared object for this machine whose
/// program headers, section headers and loadable segments lie inside the bytes and that
/// has a dynamic segment; otherwise the reason.
std::optional<std::string> CheckElfImage(std::span<const uint8_t> bytes);

}  // namespace coderuntime::detail
