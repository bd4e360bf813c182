// A little-endian writer into a growing byte buffer, the writer of the binary table
// format and the exact inverse of BinaryReader.
//
//   BinaryWriter writer;
//   writer.WriteUInt32(2);
//   writer.WriteString("Sword");   // 05 'S' 'w' 'o' 'r' 'd'
//   std::vector<uint8_t> bytes = writer.TakeBytes();
//
// One thread at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zelk/core/base/Decimal.h"

namespace zelk::core {

class BinaryWriter {
public:
    BinaryWriter() = default;

    /// The bytes written so far; the view is valid until the next write or TakeBytes.
    const std::vector<uint8_t>& Bytes() const noexcept { return _bytes; }
    /// Hands over the bytes written so far and starts empty.
    std::vector<uint8_t> TakeBytes() noexcept { return std::move(_bytes); }

    /// 1 or 0.
    void WriteBoolean(bool value) { WriteByte(value ? 1 : 0); }
    /// The UTF-8 form of one UTF-16 code unit; a lone surrogate is written as U+FFFD.
    void WriteChar(char16_t value);
    /// The byte count as a 7-bit encoded number, then the bytes. ArgumentOutOfRangeException
    /// beyond 2^31 - 1 bytes.
    void WriteString(std::string_view value);

    /// One byte, two's complement.
    void WriteSByte(int8_t value) { WriteByte(static_cast<uint8_t>(value)); }
    /// 2 bytes, little-endian, two's complement.
    void WriteInt16(int16_t value) { WriteLittleEndian(static_cast<uint16_t>(value)); }
    /// 4 bytes, little-endian, two's complement.
    void WriteInt32(int32_t value) { WriteLittleEndian(static_cast<uint32_t>(value)); }
    /// 8 bytes, little-endian, two's complement.
    void WriteInt64(int64_t value) { WriteLittleEndian(static_cast<uint64_t>(value)); }
    /// One byte.
    void WriteByte(uint8_t value) { _bytes.push_back(value); }
    /// 2 bytes, little-endian.
    void WriteUInt16(uint16_t value) { WriteLittleEndian(value); }
    /// 4 bytes, little-endian.
    void WriteUInt32(uint32_t value) { WriteLittleEndian(value); }
    /// 8 bytes, little-endian.
    void WriteUInt64(uint64_t value) { WriteLittleEndian(value); }
    /// The IEEE 754 bits, 4 bytes little-endian (NaN payloads kept).
    void WriteSingle(float value) { WriteLittleEndian(std::bit_cast<uint32_t>(value)); }
    /// The IEEE 754 bits, 8 bytes little-endian.
    void WriteDouble(double value) { WriteLittleEndian(std::bit_cast<uint64_t>(value)); }
    /// Low, middle and high words of the integer, then the flags word.
    void WriteDecimal(const Decimal& value);

    /// `value` as an unsigned base-128 number of 1 to 5 bytes.
    void Write7BitEncodedInt(int32_t value);

    /// The `count` bytes at `data` as they are, without a length.
    void WriteBytes(const uint8_t* data, size_t count) { _bytes.insert(_bytes.end(), data, data + count); }

private:
    template <class U>
    void WriteLittleEndian(U value) {
        for (size_t i = 0; i < sizeof(U); ++i)
            _bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    std::vector<uint8_t> _bytes;
};

}  // namespace zelk::core
