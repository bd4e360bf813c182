// `MultiStorage`: a fan-out over other storages. A save goes to every child in list order
// (each through its own save strategy, as raw bytes: the children's serializers are not
// used); a load asks the children in order and takes the first that has the path.
//
// The list object is shared with the caller, who may still change it between calls.
// One thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "zelk/core/storages/StorageBase.h"

namespace zelk::core {

class MultiStorage : public StorageBase {
public:
    /// The children, in the order saves go to and loads ask them.
    using StorageList = std::vector<std::shared_ptr<IStorage>>;

    /// A null list is an empty one.
    MultiStorage(std::shared_ptr<StorageList> storageList, std::shared_ptr<ISerializer> serializer,
                 std::shared_ptr<IStorageSaveStrategy> storageSaveStrategy);

    void SaveInternal(const std::string& path, std::span<const uint8_t> data) override;
    /// The first child's bytes that are not nothing; nothing when no child has the path.
    async::Task<std::optional<Bytes>> LoadInternal(const std::string& path) override;

private:
    std::shared_ptr<StorageList> _storageList;
};

}  // namespace zelk::core
