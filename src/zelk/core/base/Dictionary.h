// An insertion-ordered hash map: entries enumerate in the order they were added, lookups
// are hashed. Used where a map's order is part of its meaning (config table indexes, the
// dictionaries read from table cells and binary tables). Removal keeps the order of the
// other entries and costs a pass over the whole map: these maps are built, then read.
//
//   Dictionary<int, std::string> names;
//   names.Add(2, "b");              // throws DuplicateKeyException on a second 2
//   names.TryAdd(1, "a");           // false, and nothing changes, when 1 is present
//   for (const auto& [key, value] : names) ...   // 2 then 1
//   if (const std::string* v = names.Find(1)) ...
//   names.Set(1, "one");            // adds or replaces
//
// Not synchronised: one thread writes; concurrent readers are safe once writing stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "zelk/core/base/Exception.h"
#include "zelk/core/helpers/detail/Utf8.h"

namespace zelk::core {

namespace detail {

/// The key's text for error messages: numbers, characters, strings and enumerations (as
/// their number); "" for other key types.
template <class K>
std::string DictionaryKeyText(const K& key) {
    if constexpr (std::is_same_v<K, char16_t>) {
        char text[3];
        return std::string(text, EncodeUtf16Unit(key, text));
    } else if constexpr (std::is_same_v<K, char32_t> || std::is_same_v<K, wchar_t> ||
                         std::is_same_v<K, char8_t>) {
        return fmt::format("U+{:04X}", static_cast<uint32_t>(key));
    } else if constexpr (std::is_enum_v<K>) {
        return fmt::format("{}", static_cast<std::underlying_type_t<K>>(key));
    } else if constexpr (std::is_arithmetic_v<K> || std::is_convertible_v<const K&, std::string_view>) {
        return fmt::format("{}", key);
    } else if constexpr (requires { key.ToString(); }) {
        return std::string(key.ToString());
    } else {
        return {};
    }
}

}  // namespace detail

/// An insertion-ordered hash map: entries enumerate in the order they were added, lookups are hashed, and
/// a removal keeps the order of the others (at the cost of a pass over the map). One writer at a time.
template <class K, class V, class Hash = std::hash<K>, class KeyEqual = std::equal_to<K>>
class Dictionary {
public:
    using key_type = K;                  ///< K, under the standard container name.
    using mapped_type = V;               ///< V, under the standard container name.
    using value_type = std::pair<K, V>;  ///< One entry, as enumerated.
    /// Walks the entries in insertion order; invalidated by any insertion or removal.
    using const_iterator = typename std::vector<value_type>::const_iterator;

    Dictionary() = default;

    /// Adds the pair; a key already present raises DuplicateKeyException and changes nothing.
    V& Add(K key, V value) {
        const uint32_t hash = HashOf(key);
        if (FindSlot(key, hash) != kNone)
            ThrowDuplicate(key);
        return Insert(std::move(key), std::move(value), hash);
    }

    /// Adds the pair unless the key is present; returns whether it was added.
    bool TryAdd(K key, V value) {
        const uint32_t hash = HashOf(key);
        if (FindSlot(key, hash) != kNone)
            return false;
        Insert(std::move(key), std::move(value), hash);
        return true;
    }

    /// The value of `key`, default-constructed and added at the end first when absent.
    V& GetOrAdd(K key) {
        const uint32_t hash = HashOf(key);
        if (const size_t index = FindSlot(key, hash); index != kNone)
            return _entries[index].second;
        return Insert(std::move(key), V{}, hash);
    }

    /// Replaces the value of `key` in its place, or adds the pair at the end.
    V& Set(K key, V value) {
        const uint32_t hash = HashOf(key);
        if (const size_t index = FindSlot(key, hash); index != kNone) {
            return _entries[index].second = std::move(value);
        }
        return Insert(std::move(key), std::move(value), hash);
    }

    /// Removes `key`; the other entries keep their order. Returns whether it was present.
    bool Remove(const K& key) {
        const size_t index = FindSlot(key, HashOf(key));
        if (index == kNone)
            return false;
        _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(index));
        // The later entries moved down by one: renumber their slots and place every slot
        // again, so that no probe sequence runs into the hole.
        for (uint64_t& slot : _slots) {
            if (slot == 0)
                continue;
            const size_t at = SlotIndex(slot);
            if (at == index) {
                slot = 0;
            } else if (at > index) {
                --slot;  // the index + 1 lives in the low 32 bits and is at least 2 here
            }
        }
        Rehash(Capacity());
        return true;
    }

    /// The value of `key`, or null. The pointer is valid until the next insertion or removal.
    V* Find(const K& key) {
        const size_t index = FindSlot(key, HashOf(key));
        return index == kNone ? nullptr : &_entries[index].second;
    }
    /// The value of `key`, or null; valid until the next insertion or removal.
    const V* Find(const K& key) const { return const_cast<Dictionary*>(this)->Find(key); }

    /// True when `key` is present.
    bool ContainsKey(const K& key) const { return FindSlot(key, HashOf(key)) != kNone; }

    /// The value of `key`; an absent key raises KeyNotFoundException.
    const V& At(const K& key) const {
        if (const V* value = Find(key))
            return *value;
        throw KeyNotFoundException("The given key '" + detail::DictionaryKeyText(key) +
                                   "' was not present in the dictionary.");
    }

    /// The number of entries.
    size_t Count() const noexcept { return _entries.size(); }
    /// The number of entries (the standard container name).
    size_t size() const noexcept { return _entries.size(); }
    /// True when there are no entries.
    bool empty() const noexcept { return _entries.empty(); }

    /// Makes room for `count` entries, so that adding up to that many does not rehash; the
    /// entries are unchanged.
    void Reserve(size_t count) {
        _entries.reserve(count);
        if (count > Capacity() / 2)
            Rehash(SlotCountFor(count));
    }

    /// The first entry in insertion order.
    const_iterator begin() const noexcept { return _entries.begin(); }
    /// Past the last entry.
    const_iterator end() const noexcept { return _entries.end(); }

    /// Same pairs in the same order.
    friend bool operator==(const Dictionary& a, const Dictionary& b) { return a._entries == b._entries; }

private:
    // Open addressing with linear probing. A slot holds the upper 32 bits of the mixed hash
    // and the entry index + 1 (0 = empty), so probing and growth never rehash a key.
    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr size_t kMinSlots = 8;

    static uint32_t HashOf(const K& key) {
        const uint64_t h = static_cast<uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<uint32_t>(h >> 32);
    }
    static uint32_t SlotHash(uint64_t slot) { return static_cast<uint32_t>(slot >> 32); }
    static size_t SlotIndex(uint64_t slot) { return static_cast<size_t>(static_cast<uint32_t>(slot)) - 1; }

    size_t Capacity() const noexcept { return _slots.size(); }
    size_t Home(uint32_t hash) const noexcept { return static_cast<size_t>(hash) >> _shift; }

    static size_t SlotCountFor(size_t count) {
        size_t slots = kMinSlots;
        while (slots / 2 < count + 1)
            slots *= 2;
        return slots;
    }

    size_t FindSlot(const K& key, uint32_t hash) const {
        if (_slots.empty())
            return kNone;
        const size_t mask = Capacity() - 1;
        for (size_t pos = Home(hash);; pos = (pos + 1) & mask) {
            const uint64_t slot = _slots[pos];
            if (slot == 0)
                return kNone;
            if (SlotHash(slot) == hash && KeyEqual{}(_entries[SlotIndex(slot)].first, key))
                return SlotIndex(slot);
        }
    }

    V& Insert(K key, V value, uint32_t hash) {
        if (_entries.size() + 1 > Capacity() / 2)
            Rehash(SlotCountFor(_entries.size() + 1));
        if (_entries.size() >= UINT32_MAX - 1)
            throw InvalidOperationException("Dictionary is full.");
        _entries.emplace_back(std::move(key), std::move(value));
        Place(hash, _entries.size() - 1);
        return _entries.back().second;
    }

    void Place(uint32_t hash, size_t index) {
        const size_t mask = Capacity() - 1;
        size_t pos = Home(hash);
        while (_slots[pos] != 0)
            pos = (pos + 1) & mask;
        _slots[pos] = (static_cast<uint64_t>(hash) << 32) | static_cast<uint64_t>(index + 1);
    }

    void Rehash(size_t slotCount) {
        std::vector<uint64_t> old = std::move(_slots);
        _slots.assign(slotCount, 0);
        _shift = 32;
        for (size_t n = slotCount; n > 1; n >>= 1)
            --_shift;
        for (const uint64_t slot : old) {
            if (slot != 0)
                Place(SlotHash(slot), SlotIndex(slot));
        }
    }

    [[noreturn]] static void ThrowDuplicate(const K& key) {
        throw DuplicateKeyException("An item with the same key has already been added. Key: " +
                                    detail::DictionaryKeyText(key));
    }

    std::vector<value_type> _entries;
    std::vector<uint64_t> _slots;
    int _shift = 32;
};

}  // namespace zelk::core
