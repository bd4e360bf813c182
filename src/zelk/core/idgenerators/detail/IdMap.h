// An open-addressing hash map from nonzero 32-bit ids to small values, for the id
// generators and the timer queue: one flat array, linear probing, no per-entry
// allocation, backward-shift erase (no tombstones). Id 0 marks an empty slot, so it can
// never be stored. With an empty value type (IdSet) an entry is just the id.
//
// Not synchronised. Pointers returned by Find stay valid until the next Insert or Erase.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "zelk/core/base/Exception.h"

namespace zelk::core::detail {

template <class V>
class IdMap {
public:
    size_t Size() const { return _size; }
    bool Empty() const { return _size == 0; }

    /// Inserts id -> value if `id` is absent; returns whether it was inserted.
    bool Insert(uint32_t id, V value = V{}) {
        if (id == 0)
            throw ArgumentOutOfRangeException("Id 0 is reserved.");
        if ((_size + 1) * 2 > _entries.size())
            Grow();
        size_t i = Home(id);
        while (_entries[i].id != 0) {
            if (_entries[i].id == id)
                return false;
            i = (i + 1) & _mask;
        }
        _entries[i] = Entry{id, std::move(value)};
        ++_size;
        return true;
    }

    V* Find(uint32_t id) {
        const size_t i = IndexOf(id);
        return i == kNone ? nullptr : &_entries[i].value;
    }
    const V* Find(uint32_t id) const {
        const size_t i = IndexOf(id);
        return i == kNone ? nullptr : &_entries[i].value;
    }
    bool Contains(uint32_t id) const { return IndexOf(id) != kNone; }
    /// A hint: brings in the memory that finding or erasing `id` starts at.
    void Prefetch(uint32_t id) const {
        if (!_entries.empty())
            __builtin_prefetch(&_entries[Home(id)]);
    }

    /// Removes `id`; returns whether it was present.
    bool Erase(uint32_t id) {
        size_t hole = IndexOf(id);
        if (hole == kNone)
            return false;
        // Shift back every later entry of the probe run that may fill the hole.
        for (size_t j = (hole + 1) & _mask; _entries[j].id != 0; j = (j + 1) & _mask) {
            const size_t home = Home(_entries[j].id);
            const bool homeOutside = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
            if (homeOutside) {
                _entries[hole] = std::move(_entries[j]);
                hole = j;
            }
        }
        _entries[hole] = Entry{};
        --_size;
        return true;
    }

private:
    struct Entry {
        uint32_t id = 0;
        [[no_unique_address]] V value{};
    };
    static constexpr size_t kNone = SIZE_MAX;
    static constexpr size_t kMinCapacity = 16;
    static constexpr unsigned kBlockBits = 3;  // the table has at least 2 * 2^kBlockBits entries

    size_t Home(uint32_t id) const {
        // Eight consecutive ids share a block of eight entries, so ids handed out in a run
        // fill the table a cache line at a time; the blocks are spread over the whole table
        // by Fibonacci hashing, so runs and strides of blocks do not pile up.
        const uint64_t block =
            (static_cast<uint64_t>(id >> kBlockBits) * 0x9E3779B97F4A7C15ull) >> (_shift + kBlockBits);
        return static_cast<size_t>((block << kBlockBits) | (id & ((1u << kBlockBits) - 1))) & _mask;
    }

    size_t IndexOf(uint32_t id) const {
        if (_size == 0 || id == 0)
            return kNone;
        for (size_t i = Home(id);; i = (i + 1) & _mask) {
            if (_entries[i].id == id)
                return i;
            if (_entries[i].id == 0)
                return kNone;
        }
    }

    void Grow() {
        const size_t capacity = _entries.empty() ? kMinCapacity : _entries.size() * 2;
        std::vector<Entry> old(capacity);
        old.swap(_entries);
        _mask = capacity - 1;
        _shift = 64;
        for (size_t c = capacity; c > 1; c >>= 1)
            --_shift;
        _size = 0;
        for (auto& entry : old) {
            if (entry.id != 0)
                Insert(entry.id, std::move(entry.value));
        }
    }

    std::vector<Entry> _entries;
    size_t _size = 0;
    size_t _mask = 0;
    unsigned _shift = 64;
};

struct NoValue {};
using IdSet = IdMap<NoValue>;

}  // namespace zelk::core::detail
