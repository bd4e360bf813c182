/*
 * Creates the default storage during static initialisation, with every FileStorage argument left
 * null.
 */
#include "zelk/core/storages/StorageUtils.h"

#include "zelk/core/storages/FileStorage.h"

namespace zelk::core {

std::shared_ptr<IStorage> StorageUtils::Storage = std::make_shared<FileStorage>(nullptr, nullptr, nullptr);

}  // namespace zelk::core
