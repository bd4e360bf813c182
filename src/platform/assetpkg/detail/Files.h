// Small file helpers of the package cache: whole reads with a cap, and writes that replace
// a file in one step (`platformbase::WriteFileAtomically`: a unique temporary file with the
// replaced file's permission bits, flushed, renamed over the file, the folder flushed).
// Neither follows a link: a link under the name is not read, and a write replaces the
// link itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace assetpkg::detail {

/// Nullopt when missing, not a regular file (a link is not followed), unreadable or longer
/// than `maxBytes`.
[[nodiscard]] std::optional<std::string> ReadFileCapped(const std::filesystem::path& file, int64_t maxBytes);
/// Writes all of `bytes` to `fd` (resuming after signals); false with errno set otherwise.
[[nodiscard]] bool WriteAll(int fd, std::string_view bytes);
/// False (and `*error`) when the file could not be written; the old file is then unchanged.
[[nodiscard]] bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes,
                                   std::string* error);

/// The published manifests of `package` in a content folder: the text of every
/// "<package>_*.json" directly in `folder` (each read up to 16 MiB; unreadable ones left
/// out), in no particular order.
std::vector<std::string> ReadPublishedManifests(const std::filesystem::path& folder,
                                                const std::string& package);

/// The text of `file`'s folder: all before its last '/' ("/" for a file at the root, empty
/// without a folder); as `parent_path` for the cache's paths, without building a path (a
/// download looks at the folders of every item).
std::string_view FolderOf(const std::filesystem::path& file) noexcept;

/// Whether `s` starts with `prefix`, ASCII letters compared without case (header names).
bool StartsWithNoCase(std::string_view s, std::string_view prefix) noexcept;

}  // namespace assetpkg::detail
