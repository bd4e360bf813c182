// Field name to column position for a header that does not change while it is read: a
// small open-addressing table over the names, built once, so that a by-name read costs a
// table probe and one comparison instead of a search.
//
//   FieldIndex index(fields);          // fields outlive the index and stay unchanged
//   int id = index.Find("Id");         // the first column named "Id", or -1
//
// The hash looks only at the length and the first and last byte, so for a name known when
// the code is compiled (the string literal of a record's Unpack) the compiler folds it to
// a constant. Read-only after construction: safe to share between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::core::detail {

class FieldIndex {
public:
    explicit FieldIndex(const std::vector<std::string>& fields) {
        size_t slots = 16;
        while (slots < 2 * fields.size())
            slots *= 2;
        _mask = slots - 1;
        _slots.assign(slots, kEmpty);
        _names.reserve(fields.size());
        for (const std::string& field : fields)
            _names.emplace_back(field);
        for (size_t i = 0; i < _names.size() && i < kEmpty; ++i) {
            // The first column of a name wins: a later equal name is not entered.
            size_t slot = Hash(_names[i]) & _mask;
            while (_slots[slot] != kEmpty && _names[_slots[slot]] != _names[i])
                slot = (slot + 1) & _mask;
            if (_slots[slot] == kEmpty)
                _slots[slot] = static_cast<uint16_t>(i);
        }
    }

    /// The first position of `field`, or -1.
    int Find(std::string_view field) const noexcept {
        for (size_t slot = Hash(field) & _mask;; slot = (slot + 1) & _mask) {
            const uint16_t at = _slots[slot];
            if (at == kEmpty)
                return -1;
            if (_names[at] == field)
                return at;
        }
    }

private:
    // Columns past the 65,535th are not indexed (Find reports them missing; the caller
    // then searches).
    static constexpr uint16_t kEmpty = 0xFFFF;

    static constexpr size_t Hash(std::string_view name) noexcept {
        if (name.empty())
            return 0;
        // NOLINTBEGIN(bugprone-implicit-widening-of-multiplication-result): the products wrap in 32 bits on
        // purpose (a hash mix)
        const size_t h = name.size() * 0x9E3779B1u ^ static_cast<unsigned char>(name.front()) * 0x85EBCA77u ^
                         static_cast<unsigned char>(name.back()) * 0xC2B2AE3Du;
        // NOLINTEND(bugprone-implicit-widening-of-multiplication-result)
        return h ^ (h >> 15);
    }

    std::vector<std::string_view> _names;
    std::vector<uint16_t> _slots;  // at least half empty, so every probe ends
    size_t _mask = 0;
};

}  // namespace zelk::core::detail
