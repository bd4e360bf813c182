// Durable whole-file replacement: write a temporary file beside the target, flush it to
// the disk, rename it over the target and flush the folder, so that after a crash the
// target holds either its old or its new content, never a mix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::detail {

/// Creates the parent folder if needed. On failure returns false with `error` set and
/// leaves the target untouched.
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& target, std::string_view content,
                                       std::string& error);

/// The whole file, or nothing when it does not exist or cannot be read.
[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace engine::detail
