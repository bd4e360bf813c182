// The counter behind CommonIdGenerator: 32 bits that only move forward, skipping ids
// still in use, over the map of the ids in use. The map can carry a small value with each
// id, so an owner that keeps something per live id (the timer queue: whether a task was
// cancelled) holds one table instead of a generator's plus its own.
//
// Not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zelk/core/idgenerators/detail/IdMap.h"

namespace zelk::core::detail {

/// Live-id count from which every Generate() logs a warning (no hard limit).
inline constexpr size_t kWarningUsedIdCount = 50000;
/// The warning of a generator holding `usedCount` ids (when warnings are on).
void WarnUsedIdCount(size_t usedCount);

template <class V>
class IdCounter {
public:
    IdCounter() = default;
    /// Resumes at `lastId`, the last id handed out.
    explicit IdCounter(uint32_t lastId) : _last(lastId) {}

    /// The next id after the last one that is not in use, now in use with `value`.
    uint32_t Generate(const V& value = V{}) {
        _last = Next(_last);
        if (_used.Size() >= kWarningUsedIdCount)
            WarnUsedIdCount(_used.Size());
        while (!_used.Insert(_last, value))
            _last = Next(_last);
        return _last;
    }

    /// The ids in use and their values: Erase returns an id, Insert marks one in use.
    IdMap<V>& Used() { return _used; }
    const IdMap<V>& Used() const { return _used; }

private:
    // 0 means "no id" to callers, so the counter never stops on it.
    static uint32_t Next(uint32_t id) { return id == UINT32_MAX ? 1u : id + 1u; }

    IdMap<V> _used;
    uint32_t _last = 0;
};

}  // namespace zelk::core::detail
