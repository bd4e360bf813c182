#include "zelk/core/storages/FileStorage.h"

#include "zelk/core/files/FileOperator.h"

namespace zelk::core {

FileStorage::FileStorage(std::shared_ptr<IFileOperator> fileOperator, std::shared_ptr<ISerializer> serializer,
                         std::shared_ptr<IStorageSaveStrategy> storageSaveStrategy)
    : StorageBase(std::move(serializer), std::move(storageSaveStrategy)),
      _fileOperator(fileOperator ? std::move(fileOperator) : std::make_shared<FileOperator>()) {}

void FileStorage::SaveInternal(const std::string& path, std::span<const uint8_t> data) {
    const std::string temp = TempPathFor(path);
    if (!_fileOperator->WriteFileFlushed(temp, data)) {
        // Whatever part of the temporary file was written is useless; the target is untouched.
        if (_fileOperator->IsFileExist(temp)) (void)_fileOperator->DeleteFile(temp);
        return;
    }
    (void)_fileOperator->MoveFile(temp, path);
}

async::Task<std::optional<IStorage::Bytes>> FileStorage::LoadInternal(const std::string& path) {
    return async::FromResult(_fileOperator->ReadFile(path));
}

}  // namespace zelk::core
