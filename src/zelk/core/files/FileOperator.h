// `FileOperator`: the default `IFileOperator` on the POSIX file API. It has no state; any
// thread may call it, concurrent calls on different files are independent.
#pragma once

#include "zelk/core/files/IFileOperator.h"

namespace zelk::core {

class FileOperator : public IFileOperator {
public:
    [[nodiscard]] bool CreateDirectory(const std::string& path) override;
    [[nodiscard]] bool CreateFile(const std::string& path) override;
    [[nodiscard]] bool DeleteDirectory(const std::string& path, bool recursive) override;
    [[nodiscard]] bool DeleteFile(const std::string& path) override;
    [[nodiscard]] bool IsDirectoryExist(const std::string& path) override;
    [[nodiscard]] bool IsFileExist(const std::string& path) override;
    [[nodiscard]] std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) override;
    [[nodiscard]] std::optional<std::string> ReadFileString(const std::string& path) override;
    [[nodiscard]] bool WriteFile(const std::string& path, std::span<const uint8_t> data) override;
    [[nodiscard]] bool WriteFile(const std::string& path, std::string_view data) override;
    [[nodiscard]] std::optional<std::string> WriteTempFileFor(const std::string& target,
                                                              std::span<const uint8_t> data) override;
    [[nodiscard]] bool MoveFile(const std::string& source, const std::string& target) override;
};

}  // namespace zelk::core
