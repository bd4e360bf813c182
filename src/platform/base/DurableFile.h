// Durable whole-file replacement, the one way the platform layers replace a file (the
// package cache's version pointer and rollback floor, the engine's preferences and device
// id): write a new uniquely named temporary file beside the target (created with O_EXCL
// and O_NOFOLLOW, so neither an existing file nor a planted link is ever written through;
// with the permission bits of the file it replaces), flush it to the disk, rename it over
// the target and flush the folder, so that after a crash the target holds either its old
// or its new content, never a mix.
//
//   std::string error;
//   if (!platformbase::WriteFileAtomically(folder / "active", version, error)) Fail(error);
//
// A symbolic link at the target is replaced by the new file, never followed. Writers of
// the same target from several threads or processes never share a temporary file; the
// last rename wins and every reader sees one writer's whole content.
//
// Thread affinity: stateless, any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platformbase {

/// Replaces `target` with `content` as described above, creating the parent folder if
/// needed. On failure returns false with `error` set ("cannot write <temp>: <reason>",
/// "cannot replace <target>: <reason>", ...), leaves the target untouched and removes
/// the temporary file.
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& target, std::string_view content,
                                       std::string& error);

/// The whole file, or nothing when it does not exist or cannot be read.
[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace platformbase
