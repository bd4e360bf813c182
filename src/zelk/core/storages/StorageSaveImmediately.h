// `StorageSaveImmediately`: every save is written at once, on the caller's thread.
#pragma once

#include "zelk/core/storages/IStorageSaveStrategy.h"

namespace zelk::core {

class StorageSaveImmediately : public IStorageSaveStrategy {
public:
    /// The storage written to; null until a storage takes the strategy.
    StorageBase* Storage() const override { return _storage; }
    /// Sets the storage written to (not owned). Called by StorageBase.
    void SetStorage(StorageBase* storage) override { _storage = storage; }
    /// `Storage()->SaveInternal(path, data)`; without a storage throws InvalidOperationException.
    void Save(const std::string& path, std::span<const uint8_t> data) override;

private:
    StorageBase* _storage = nullptr;
};

}  // namespace zelk::core
