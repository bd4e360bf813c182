#include "zelk/core/storages/FileStorage.h"

#include "zelk/core/files/FileOperator.h"

namespace zelk::core {

FileStorage::FileStorage(std::shared_ptr<IFileOperator> fileOperator, std::shared_ptr<ISerializer> serializer,
                         std::shared_ptr<IStorageSaveStrategy> storageSaveStrategy)
    : StorageBase(std::move(serializer), std::move(storageSaveStrategy)),
      _fileOperator(fileOperator ? std::move(fileOperator) : std::make_shared<FileOperator>()) {}

void FileStorage::SaveInternal(const std::string& path, std::span<const uint8_t> data) {
    const std::optional<std::string> temp = _fileOperator->WriteTempFileFor(path, data);
    if (!temp)
        return;  // the target is untouched
    // A temporary file that cannot replace the target is useless, and its unique name
    // would never be reused: remove it.
    if (!_fileOperator->MoveFile(*temp, path))
        (void)_fileOperator->DeleteFile(*temp);
}

async::Task<std::optional<IStorage::Bytes>> FileStorage::LoadInternal(const std::string& path) {
    return async::FromResult(_fileOperator->ReadFile(path));
}

}  // namespace zelk::core
