// `IStorageSaveStrategy`: decides when bytes saved to a storage reach it: at once
// (`StorageSaveImmediately`) or batched on a timer (`StorageSaveInterval`). A strategy
// serves one storage, which sets itself as the strategy's `Storage` when it is given the
// strategy; the pointer does not own it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zelk::core {

class StorageBase;

class IStorageSaveStrategy {
public:
    virtual ~IStorageSaveStrategy() = default;

    /// The storage this strategy writes to; null until a storage takes the strategy.
    virtual StorageBase* Storage() const = 0;
    /// Sets the storage written to (not owned; it must outlive its use here). Called by StorageBase.
    virtual void SetStorage(StorageBase* storage) = 0;
    /// Hands bytes for `path` to the strategy; when they are written is its choice.
    virtual void Save(const std::string& path, std::span<const uint8_t> data) = 0;
};

}  // namespace zelk::core
