/*
 * Defines the shared store, unloaded at first, and forwards Init to whichever store is installed
 * when it is called.
 */
#include "zelk/core/storages/KvStrageUtils.h"

#include "zelk/core/storages/FileStorage.h"

namespace zelk::core {

std::shared_ptr<KvStorage> KvStrageUtils::KvStorage =
    std::make_shared<class KvStorage>(kDefaultPath, std::make_shared<FileStorage>(nullptr, nullptr, nullptr));

async::Task<bool> KvStrageUtils::Init() {
    return KvStorage->Init();
}

}  // namespace zelk::core
