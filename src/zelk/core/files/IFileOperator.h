// `IFileOperator`: the replaceable file-system layer under file storage and the log
// service. Every operation turns a failure into a logged exception (`Log::Exception`) and
// a false or empty result; callers never see file-system errors. Paths go to the file
// system unchanged, absolute or relative to the working directory.
//
// Implementations must be safe for concurrent calls on different files; writes to one
// file are not coordinated.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::core {

class IFileOperator {
public:
    virtual ~IFileOperator() = default;

    /// The directory and its missing parents exist afterwards (an existing one is success).
    [[nodiscard]] virtual bool CreateDirectory(const std::string& path) = 0;
    /// A new empty file was created; false, silently and without touching it, when a file
    /// is already there. The parent directory is not created.
    [[nodiscard]] virtual bool CreateFile(const std::string& path) = 0;
    /// The directory was deleted; a missing one, or a non-empty one without `recursive`, fails.
    [[nodiscard]] virtual bool DeleteDirectory(const std::string& path, bool recursive) = 0;
    /// The file is gone: deleting a missing file in an existing directory succeeds.
    [[nodiscard]] virtual bool DeleteFile(const std::string& path) = 0;
    /// True when a directory exists at `path`. Never logs; an invalid path gives false.
    [[nodiscard]] virtual bool IsDirectoryExist(const std::string& path) = 0;
    /// True when a file (not a directory) exists at `path`. Never logs; an invalid path
    /// gives false.
    [[nodiscard]] virtual bool IsFileExist(const std::string& path) = 0;
    /// The whole file, or nothing. A missing file (in an existing directory) is not logged;
    /// any other failure, a missing directory on the path included, is.
    [[nodiscard]] virtual std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) = 0;
    /// The whole file as UTF-8 text; a leading UTF-8, UTF-16 or UTF-32 byte-order mark is
    /// honoured and removed. Failures as `ReadFile`.
    [[nodiscard]] virtual std::optional<std::string> ReadFileString(const std::string& path) = 0;
    /// Creates or truncates the file and writes all bytes; the parent is not created.
    [[nodiscard]] virtual bool WriteFile(const std::string& path, std::span<const uint8_t> data) = 0;
    /// Same with text, written as UTF-8 without a byte-order mark.
    [[nodiscard]] virtual bool WriteFile(const std::string& path, std::string_view data) = 0;

    // Building blocks of crash-safe replacement (write a temporary file, then move it over
    // the target), used by file storage.

    /// Writes `data` to a new file beside `target` (same directory, so that `MoveFile` can
    /// replace `target` in one step) and returns its path. The name is unique and the file
    /// is created exclusively, so no existing file is ever opened or overwritten; it takes
    /// the permission bits of `target` when `target` exists (a new file's usual bits
    /// otherwise); the bytes are flushed to the storage device before it returns. On
    /// failure nothing, and no part of the file is left behind.
    [[nodiscard]] virtual std::optional<std::string> WriteTempFileFor(const std::string& target,
                                                                      std::span<const uint8_t> data) = 0;
    /// Renames `source` to `target` in one step, replacing `target`; both must be on one
    /// file system. Afterwards `target` holds either its old or its new content, never a mix.
    [[nodiscard]] virtual bool MoveFile(const std::string& source, const std::string& target) = 0;
};

}  // namespace zelk::core
