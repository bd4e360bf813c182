// `FileUtils`: static facade over the process's file operator. Each operation forwards to
// `FileUtils::FileOperator`, a default `FileOperator` until a game or test replaces it.
//
//   if (auto text = FileUtils::ReadFileString(path)) Use(*text);
//   FileUtils::FileOperator = std::make_shared<MyPlatformFiles>();   // at start-up
//
// Thread affinity: the forwarding calls may run on any thread; replacing `FileOperator` is
// not synchronised with calls in flight, so do it before other threads use files.
#pragma once

#include <memory>

#include "zelk/core/files/IFileOperator.h"

namespace zelk::core {

class FileUtils {
public:
    /// The file operator every call goes to; a `FileOperator` until replaced. Must not be null.
    static std::shared_ptr<IFileOperator> FileOperator;

    /// See IFileOperator::CreateDirectory: the directory and its missing parents exist afterwards.
    [[nodiscard]] static bool CreateDirectory(const std::string& path);
    /// See IFileOperator::CreateFile: false when a file is already there.
    [[nodiscard]] static bool CreateFile(const std::string& path);
    /// See IFileOperator::DeleteDirectory: a non-empty directory needs `recursive`.
    [[nodiscard]] static bool DeleteDirectory(const std::string& path, bool recursive);
    /// See IFileOperator::DeleteFile: a missing file in an existing directory is success.
    [[nodiscard]] static bool DeleteFile(const std::string& path);
    /// True when a directory exists at `path`; never logs.
    [[nodiscard]] static bool IsDirectoryExist(const std::string& path);
    /// True when a file exists at `path`; never logs.
    [[nodiscard]] static bool IsFileExist(const std::string& path);
    /// The whole file, or nullopt (see IFileOperator::ReadFile for what is logged).
    [[nodiscard]] static std::optional<std::vector<uint8_t>> ReadFile(const std::string& path);
    /// The whole file as UTF-8 text without its byte-order mark, or nullopt.
    [[nodiscard]] static std::optional<std::string> ReadFileString(const std::string& path);
    /// Creates or truncates the file and writes `data`; the parent directory must exist.
    [[nodiscard]] static bool WriteFile(const std::string& path, std::span<const uint8_t> data);
    /// Creates or truncates the file and writes `data` as UTF-8 without a byte-order mark.
    [[nodiscard]] static bool WriteFile(const std::string& path, std::string_view data);
    /// A new, flushed file beside `target` holding `data`, for `MoveFile` to put in place; its path, or
    /// nullopt (see IFileOperator::WriteTempFileFor).
    [[nodiscard]] static std::optional<std::string> WriteTempFileFor(const std::string& target,
                                                                     std::span<const uint8_t> data);
    /// Renames `source` over `target` in one step (see IFileOperator::MoveFile).
    [[nodiscard]] static bool MoveFile(const std::string& source, const std::string& target);

    /// Replaces every non-overlapping occurrence of `source` by `target`, left to right,
    /// in the text file at `path`. A missing or unreadable file is left alone; otherwise an
    /// empty `source` throws ArgumentException.
    static void ReplaceFileContent(const std::string& path, std::string_view source, std::string_view target);
};

}  // namespace zelk::core
