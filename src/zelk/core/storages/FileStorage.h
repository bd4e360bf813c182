// `FileStorage`: one file per path, through an `IFileOperator` (default: a new
// `FileOperator`). Paths are used as given: nothing is prefixed, no directory is created.
//
// A write never leaves a half-written file in place of the old one: the bytes go to a new
// uniquely named file beside the target (`IFileOperator::WriteTempFileFor`: never an
// existing file, the target's permission bits), are flushed to the device and the
// temporary file is then renamed over the target. A failure at any step leaves the
// previous content whole and removes the temporary file. Failures are logged by the file
// operator and otherwise ignored; a read failure loads as nothing.
//
// One thread at a time.
#pragma once

#include <memory>

#include "zelk/core/files/IFileOperator.h"
#include "zelk/core/storages/StorageBase.h"

namespace zelk::core {

class FileStorage : public StorageBase {
public:
    /// A storage of one file per path; null arguments take the defaults (a new FileOperator, JsonSerializer,
    /// StorageSaveImmediately).
    FileStorage(std::shared_ptr<IFileOperator> fileOperator, std::shared_ptr<ISerializer> serializer,
                std::shared_ptr<IStorageSaveStrategy> storageSaveStrategy);

    void SaveInternal(const std::string& path, std::span<const uint8_t> data) override;
    /// Reads the whole file at once; the task is already complete.
    async::Task<std::optional<Bytes>> LoadInternal(const std::string& path) override;

private:
    std::shared_ptr<IFileOperator> _fileOperator;
};

}  // namespace zelk::core
