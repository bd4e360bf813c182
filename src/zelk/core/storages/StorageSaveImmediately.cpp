/*
 * Passes each save straight to the storage's SaveInternal, so an error from the write reaches the
 * caller of Save.
 */
#include "zelk/core/storages/StorageSaveImmediately.h"

#include "zelk/core/base/Exception.h"
#include "zelk/core/storages/StorageBase.h"

namespace zelk::core {

void StorageSaveImmediately::Save(const std::string& path, std::span<const uint8_t> data) {
    if (_storage == nullptr)
        throw InvalidOperationException("The save strategy has no storage.");
    _storage->SaveInternal(path, data);
}

}  // namespace zelk::core
