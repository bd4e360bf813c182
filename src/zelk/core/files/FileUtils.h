// `FileUtils`: static facade over the process's file operator. Each operation forwards to
// `FileUtils::FileOperator`, a default `FileOperator` until a game or test replaces it.
//
//   if (auto text = FileUtils::ReadFileString(path)) Use(*text);
//   FileUtils::FileOperator = std::make_shared<MyPlatformFiles>();   // at start-up
//
// Thread safety: the forwarding calls may run on any thread; replacing `FileOperator` is
// not synchronised with calls in flight, so do it before other threads use files.
#pragma once

#include <memory>

#include "zelk/core/files/IFileOperator.h"

namespace zelk::core {

class FileUtils {
public:
    static std::shared_ptr<IFileOperator> FileOperator;

    [[nodiscard]] static bool CreateDirectory(const std::string& path);
    [[nodiscard]] static bool CreateFile(const std::string& path);
    [[nodiscard]] static bool DeleteDirectory(const std::string& path, bool recursive);
    [[nodiscard]] static bool DeleteFile(const std::string& path);
    [[nodiscard]] static bool IsDirectoryExist(const std::string& path);
    [[nodiscard]] static bool IsFileExist(const std::string& path);
    [[nodiscard]] static std::optional<std::vector<uint8_t>> ReadFile(const std::string& path);
    [[nodiscard]] static std::optional<std::string> ReadFileString(const std::string& path);
    [[nodiscard]] static bool WriteFile(const std::string& path, std::span<const uint8_t> data);
    [[nodiscard]] static bool WriteFile(const std::string& path, std::string_view data);
    [[nodiscard]] static std::optional<std::string> WriteTempFileFor(const std::string& target,
                                                                     std::span<const uint8_t> data);
    [[nodiscard]] static bool MoveFile(const std::string& source, const std::string& target);

    /// Replaces every non-overlapping occurrence of `source` by `target`, left to right,
    /// in the text file at `path`. A missing or unreadable file is left alone; otherwise an
    /// empty `source` throws ArgumentException.
    static void ReplaceFileContent(const std::string& path, std::string_view source, std::string_view target);
};

}  // namespace zelk::core
