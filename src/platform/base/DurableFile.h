// Durable whole-file replacement: write a new uniquely named temporary file beside the
// target (never an existing file; with the target's permission bits), flush it to the
// disk, rename it over the target and flush the folder, so that after a crash the target
// holds either its old or its new content, never a mix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::detail {

/// Creates the parent folder if needed. On failure returns false with `error` set, leaves
/// the target untouched and removes the temporary file.
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& target, std::string_view content,
                                       std::string& error);

/// The whole file, or nothing when it does not exist or cannot be read.
[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace engine::detail
