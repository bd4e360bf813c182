#include "zelk/core/storages/MultiStorage.h"

namespace zelk::core {

MultiStorage::MultiStorage(std::shared_ptr<StorageList> storageList, std::shared_ptr<ISerializer> serializer,
                           std::shared_ptr<IStorageSaveStrategy> storageSaveStrategy)
    : StorageBase(std::move(serializer), std::move(storageSaveStrategy)),
      _storageList(storageList ? std::move(storageList) : std::make_shared<StorageList>()) {}

void MultiStorage::SaveInternal(const std::string& path, std::span<const uint8_t> data) {
    // By index: a child's strategy may run code that changes the list.
    for (size_t i = 0; i < _storageList->size(); ++i)
        (*_storageList)[i]->Save(path, data);
}

async::Task<std::optional<IStorage::Bytes>> MultiStorage::LoadInternal(const std::string& path) {
    // The caller's string may not outlive a suspension.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is the point
    const std::string key = path;
    const std::shared_ptr<StorageList> list = _storageList;
    for (size_t i = 0; i < list->size(); ++i) {
        const std::shared_ptr<IStorage> child = (*list)[i];
        std::optional<Bytes> bytes = co_await child->Load(key);
        if (bytes)
            co_return bytes;
    }
    co_return std::nullopt;
}

}  // namespace zelk::core
