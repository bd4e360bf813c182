// Small file helpers of the package cache: whole reads with a cap, and writes that replace
// a file in one step (temporary file, flush to disk, rename).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace assetpkg::detail {

/// Nullopt when missing, unreadable or longer than `maxBytes`.
std::optional<std::string> ReadFileCapped(const std::filesystem::path& file, int64_t maxBytes);
/// Writes all of `bytes` to `fd` (resuming after signals); false with errno set otherwise.
bool WriteAll(int fd, std::string_view bytes);
/// False (and `*error`) when the file could not be written; the old file is then unchanged.
bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes, std::string* error);

}  // namespace assetpkg::detail
