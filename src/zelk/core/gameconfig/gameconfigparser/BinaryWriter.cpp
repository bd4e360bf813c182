/*
 * Builds the variable-length and decimal encodings from the header's plain byte and word writes,
 * all appending to one buffer.
 */
#include "zelk/core/gameconfig/gameconfigparser/BinaryWriter.h"

#include <cstdint>

#include "zelk/core/base/Exception.h"
#include "zelk/core/helpers/detail/Utf8.h"

namespace zelk::core {

void BinaryWriter::WriteChar(char16_t value) {
    char bytes[3];
    const size_t count = detail::EncodeUtf16Unit(value, bytes);
    WriteBytes(reinterpret_cast<const uint8_t*>(bytes), count);
}

void BinaryWriter::WriteString(std::string_view value) {
    // Checked before the prefix goes out, so a refused string leaves the buffer as it was.
    if (value.size() > static_cast<size_t>(INT32_MAX)) {
        throw ArgumentOutOfRangeException("A string of more than 2147483647 bytes cannot be written.");
    }
    Write7BitEncodedInt(static_cast<int32_t>(value.size()));
    WriteBytes(reinterpret_cast<const uint8_t*>(value.data()), value.size());
}

void BinaryWriter::WriteDecimal(const Decimal& value) {
    WriteUInt32(value.Lo());
    WriteUInt32(value.Mid());
    WriteUInt32(value.Hi());
    WriteUInt32(value.Flags());
}

void BinaryWriter::Write7BitEncodedInt(int32_t value) {
    // Unsigned, so the shift brings in zeros and a negative number ends after five bytes.
    auto rest = static_cast<uint32_t>(value);
    while (rest >= 0x80) {
        // The cast keeps the low 8 bits: 300 writes AC, then 02.
        WriteByte(static_cast<uint8_t>(rest | 0x80));
        rest >>= 7;
    }
    WriteByte(static_cast<uint8_t>(rest));
}

}  // namespace zelk::core
