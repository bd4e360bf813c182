// `StorageSaveInterval`: batches saves. `Save` keeps only the latest bytes per path in
// memory; a repeating timer task writes every pending entry, in the order the paths were
// first saved, then clears them. The first run is at the timer's first tick (start time 0
// is already due), later runs `interval` ms after the previous one.
//
//   auto strategy = std::make_shared<StorageSaveInterval>(scheduleTimer, 1000);
//   FileStorage storage(nullptr, nullptr, strategy);
//
// Pending bytes live only in memory until the next run: a process that ends first loses
// them, and a load before the run sees the older stored content; `SaveInternal()` writes
// them at once (for example at shutdown).
// Thread affinity: `Save` and the timer's `Tick` must run on one thread (the main thread).
// A write error propagates out of the timer callback (the timer logs it); that run stops,
// nothing is cleared, and every pending entry is written again at the next run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zelk/core/storages/IStorageSaveStrategy.h"
#include "zelk/core/timers/ITimer.h"

namespace zelk::core {

class StorageSaveInterval : public IStorageSaveStrategy {
public:
    /// Registers one repeating task on `timer` (start 0, every `interval` ms). The task
    /// lives as long as this strategy: after the strategy is destroyed its next run
    /// cancels it, so `timer` may outlive the strategy or die before it.
    StorageSaveInterval(ITimer& timer, uint32_t interval);
    ~StorageSaveInterval() override;
    StorageSaveInterval(const StorageSaveInterval&) = delete;
    StorageSaveInterval& operator=(const StorageSaveInterval&) = delete;

    /// The storage written to; null until a storage takes the strategy.
    StorageBase* Storage() const override { return _storage; }
    /// Sets the storage written to (not owned). Called by StorageBase.
    void SetStorage(StorageBase* storage) override { _storage = storage; }
    /// Replaces any pending bytes of `path`; nothing is written yet.
    void Save(const std::string& path, std::span<const uint8_t> data) override;
    /// Writes every pending entry to `Storage()` now, then clears them (the timer callback).
    /// Without a storage nothing is written and the entries stay pending.
    void SaveInternal();

    /// How many paths have bytes waiting for the next run.
    size_t PendingCount() const { return _storageDataDict.size(); }

private:
    // Shared with the timer callback, which outlives this object when the timer does.
    struct TimerLink {
        StorageSaveInterval* owner;
        ITimer* timer;
        uint32_t id = 0;
    };

    StorageBase* _storage = nullptr;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> _storageDataDict;  // first-save order
    std::unordered_map<std::string, size_t> _index;                              // path -> slot
    std::shared_ptr<TimerLink> _link;
};

}  // namespace zelk::core
