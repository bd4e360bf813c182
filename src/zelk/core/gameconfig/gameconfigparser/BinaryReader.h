// A little-endian reader over a byte buffer, the reader of the binary table format. Every
// read is bounds-checked, so no byte sequence can make it read outside the buffer. A read
// that fails (EndOfStreamException past the end, or a malformed length, character or
// decimal) leaves the position where it was before that read.
//
//   BinaryReader reader(bytes);
//   uint32_t count = reader.ReadUInt32();
//   std::string name = reader.ReadString();   // 7-bit length prefix, then UTF-8
//
// The reader does not own the bytes; they must outlive it. One thread at a time.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "zelk/core/base/Decimal.h"
#include "zelk/core/base/detail/AssignText.h"

namespace zelk::core {

class BinaryReader {
public:
    /// Reads from the start of `data`.
    explicit BinaryReader(std::span<const uint8_t> data) noexcept
        : _begin(data.data()), _cursor(data.data()), _end(data.data() + data.size()) {}
    /// The reader keeps no copy: a temporary buffer would be gone before the first read.
    explicit BinaryReader(std::vector<uint8_t>&&) = delete;

    /// Bytes read so far.
    size_t Position() const noexcept { return static_cast<size_t>(_cursor - _begin); }
    /// The size of the whole buffer.
    size_t Length() const noexcept { return static_cast<size_t>(_end - _begin); }
    /// Bytes left to read.
    size_t Remaining() const noexcept { return static_cast<size_t>(_end - _cursor); }

    /// True for any non-zero byte.
    bool ReadBoolean() { return ReadByte() != 0; }
    /// One UTF-16 code unit from its UTF-8 form (1 to 3 bytes). An ill-formed sequence
    /// reads as U+FFFD; a 4-byte sequence (a character outside the Basic Multilingual
    /// Plane, two code units) raises FormatException.
    char16_t ReadChar();
    /// A 7-bit encoded byte count, then that many bytes of UTF-8. Ill-formed sequences
    /// become U+FFFD. A negative count raises IOException.
    std::string ReadString() {
        std::string value;
        ReadString(value);
        return value;
    }
    /// As ReadString, into `value` (reusing its buffer): `reader.ReadString(record.Name)`.
    void ReadString(std::string& value) {
        // Fast path: a one-byte prefix and ASCII text, the common table string.
        if (_cursor != _end) {
            const size_t length = *_cursor;
            if (length < 0x80 && length < Remaining()) {
                const uint8_t* text = _cursor + 1;
                if (IsAscii(text, length)) {
                    _cursor = text + length;
                    detail::AssignText(value, reinterpret_cast<const char*>(text), length);
                    return;
                }
            }
        }
        value = ReadStringSlow();
    }

    /// One byte, two's complement. This and the fixed-size reads below throw
    /// EndOfStreamException when fewer bytes remain than the type's size.
    int8_t ReadSByte() { return static_cast<int8_t>(ReadByte()); }
    /// 2 bytes, little-endian, two's complement.
    int16_t ReadInt16() { return ReadLittleEndian<int16_t>(); }
    /// 4 bytes, little-endian, two's complement.
    int32_t ReadInt32() { return ReadLittleEndian<int32_t>(); }
    /// 8 bytes, little-endian, two's complement.
    int64_t ReadInt64() { return ReadLittleEndian<int64_t>(); }
    /// One byte.
    uint8_t ReadByte() { return *Take(1); }
    /// 2 bytes, little-endian.
    uint16_t ReadUInt16() { return ReadLittleEndian<uint16_t>(); }
    /// 4 bytes, little-endian.
    uint32_t ReadUInt32() { return ReadLittleEndian<uint32_t>(); }
    /// 8 bytes, little-endian.
    uint64_t ReadUInt64() { return ReadLittleEndian<uint64_t>(); }
    /// An IEEE 754 single, 4 bytes little-endian; NaN and infinities read as they are.
    float ReadSingle() { return std::bit_cast<float>(ReadLittleEndian<uint32_t>()); }
    /// An IEEE 754 double, 8 bytes little-endian.
    double ReadDouble() { return std::bit_cast<double>(ReadLittleEndian<uint64_t>()); }
    /// Four words: low, middle and high 32 bits of the integer, then the flags (scale in
    /// bits 16..23, sign in bit 31). Invalid flags raise IOException.
    Decimal ReadDecimal();

    /// An unsigned base-128 number, low group first, high bit set on every byte but the
    /// last; at most 5 bytes (FormatException beyond). Read as a signed 32-bit number.
    int32_t Read7BitEncodedInt() {
        if (_cursor != _end && *_cursor < 0x80)
            return *_cursor++;
        const uint8_t* next = _cursor;
        const int32_t value = Decode7BitEncodedInt(next);
        _cursor = next;
        return value;
    }

    /// The next `count` bytes, as a view into the buffer.
    std::span<const uint8_t> ReadBytes(size_t count) { return {Take(count), count}; }

    /// EndOfStreamException unless `count` more items of `itemSize` bytes each can be read.
    /// Lets a reader of many values fail before it allocates room for them.
    void Require(size_t count, size_t itemSize = 1) const {
        // Divide rather than multiply: no overflow where size_t has 32 bits.
        if (itemSize != 0 && count > Remaining() / itemSize)
            ThrowEndOfStream();
    }

private:
    const uint8_t* Take(size_t count) {
        if (count > Remaining())
            ThrowEndOfStream();
        const uint8_t* at = _cursor;
        _cursor += count;
        return at;
    }

    template <class T>
    T ReadLittleEndian() {
        T value;
        std::memcpy(&value, Take(sizeof(T)), sizeof(T));
        if constexpr (std::endian::native == std::endian::big) {
            auto bytes = std::bit_cast<std::array<uint8_t, sizeof(T)>>(value);
            std::reverse(bytes.begin(), bytes.end());
            value = std::bit_cast<T>(bytes);
        }
        return value;
    }

    static bool IsAscii(const uint8_t* text, size_t length) noexcept {
        // Two words that may overlap cover up to 16 bytes without a byte-by-byte tail.
        const auto load = [text](auto word, size_t at) {
            std::memcpy(&word, text + at, sizeof word);
            return static_cast<uint64_t>(word);
        };
        uint64_t bits = 0;
        if (length > 16) {
            for (size_t i = 0; i + 8 < length; i += 8)
                bits |= load(uint64_t{}, i);
            bits |= load(uint64_t{}, length - 8);
        } else if (length >= 8) {
            bits = load(uint64_t{}, 0) | load(uint64_t{}, length - 8);
        } else if (length >= 4) {
            bits = load(uint32_t{}, 0) | load(uint32_t{}, length - 4);
        } else {
            for (size_t i = 0; i < length; ++i)
                bits |= text[i];
        }
        return (bits & 0x8080808080808080ull) == 0;
    }

    std::string ReadStringSlow();
    /// Decodes the number at `at` and moves `at` past it; `_cursor` is not touched, so a
    /// caller commits the new position only once its whole read has succeeded.
    int32_t Decode7BitEncodedInt(const uint8_t*& at) const;
    [[noreturn]] static void ThrowEndOfStream();

    const uint8_t* _begin;
    const uint8_t* _cursor;
    const uint8_t* _end;
};

}  // namespace zelk::core
