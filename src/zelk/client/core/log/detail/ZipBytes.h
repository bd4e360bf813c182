// In-memory ZIP archives of one entry (DEFLATE), for log upload. Any thread: each call
// works on its own buffers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zelk::client::detail {

/// A standard ZIP archive holding one entry named `entryName` with `input`, compressed
/// with DEFLATE at level 9, its time the current local time. Throws IOException when the
/// archive cannot be built.
std::vector<uint8_t> ZipOneEntry(std::span<const uint8_t> input, const std::string& entryName);

/// The bytes of the archive's first entry, or nullopt when it has none. Throws
/// FormatException when `zip` is not a readable ZIP archive, when the entry is larger
/// than `maxSize` bytes, or when it inflates to another size than its header says. Memory
/// grows with the bytes really inflated, never with the header's claim.
std::optional<std::vector<uint8_t>> UnzipFirstEntry(std::span<const uint8_t> zip, uint64_t maxSize);

}  // namespace zelk::client::detail
