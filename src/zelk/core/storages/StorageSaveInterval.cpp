/*
 * Collects saves in a vector and writes them out from a timer task that shares a small link object
 * with the strategy. The link's owner pointer tells the task whether the strategy still exists.
 */
#include "zelk/core/storages/StorageSaveInterval.h"

#include "zelk/core/storages/StorageBase.h"

namespace zelk::core {

StorageSaveInterval::StorageSaveInterval(ITimer& timer, uint32_t interval)
    : _link(std::make_shared<TimerLink>(TimerLink{this, &timer})) {
    _link->id = timer.AddTask(0, interval, [link = _link] {
        if (link->owner != nullptr) {
            link->owner->SaveInternal();
        } else {
            link->timer->CancelTask(link->id);  // the strategy is gone: this task ends here
        }
    });
}

StorageSaveInterval::~StorageSaveInterval() {
    // The timer is not touched here, because it may already be destroyed.
    _link->owner = nullptr;
}

void StorageSaveInterval::Save(const std::string& path, std::span<const uint8_t> data) {
    // For saves to a, b, a the slots are a=0 and b=1, and the third save overwrites slot 0.
    const auto [it, added] = _index.try_emplace(path, _storageDataDict.size());
    if (added) {
        _storageDataDict.emplace_back(path, std::vector<uint8_t>(data.begin(), data.end()));
    } else {
        _storageDataDict[it->second].second.assign(data.begin(), data.end());
    }
}

void StorageSaveInterval::SaveInternal() {
    if (_storage == nullptr)
        return;
    for (const auto& [path, data] : _storageDataDict)
        _storage->SaveInternal(path, data);
    _storageDataDict.clear();
    // Emptied together with the vector, since it holds positions in it.
    _index.clear();
}

}  // namespace zelk::core
