// The write function of one binary element type, chosen when the code is compiled:
// BinaryWriteHelper<int32_t>::Write(writer, 7) writes four little-endian bytes.
#pragma once

#include <type_traits>

#include "zelk/core/gameconfig/gameconfigparser/BinaryElement.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryWriter.h"

namespace zelk::core {

// Appends one element to the writer's buffer, testing types in the same order as BinaryReadHelper
// so that both sides pair up on the same encoding. No type tag goes out with the value, so a
// change to a field's type or width changes the table format, and existing files then no longer
// match the reader. Integers are matched by size and signedness, which lets platform-dependent
// types such as long work, at the width they have on the writing platform.
template <BinaryElement T>
struct BinaryWriteHelper {
    /// Writes `value` with the matching BinaryWriter call.
    static void Write(BinaryWriter& writer, const T& value) {
        if constexpr (std::same_as<T, bool>) {
            writer.WriteBoolean(value);
        } else if constexpr (std::same_as<T, char16_t>) {
            writer.WriteChar(value);
        } else if constexpr (std::same_as<T, std::string>) {
            writer.WriteString(value);
        } else if constexpr (detail::BinaryInteger<T> && std::is_signed_v<T>) {
            // Each cast goes to a type of the same size and signedness, so the value is unchanged.
            if constexpr (sizeof(T) == 1)
                writer.WriteSByte(static_cast<int8_t>(value));
            if constexpr (sizeof(T) == 2)
                writer.WriteInt16(static_cast<int16_t>(value));
            if constexpr (sizeof(T) == 4)
                writer.WriteInt32(static_cast<int32_t>(value));
            if constexpr (sizeof(T) == 8)
                writer.WriteInt64(static_cast<int64_t>(value));
        } else if constexpr (detail::BinaryInteger<T>) {
            if constexpr (sizeof(T) == 1)
                writer.WriteByte(static_cast<uint8_t>(value));
            if constexpr (sizeof(T) == 2)
                writer.WriteUInt16(static_cast<uint16_t>(value));
            if constexpr (sizeof(T) == 4)
                writer.WriteUInt32(static_cast<uint32_t>(value));
            if constexpr (sizeof(T) == 8)
                writer.WriteUInt64(static_cast<uint64_t>(value));
        } else if constexpr (std::same_as<T, float>) {
            writer.WriteSingle(value);
        } else if constexpr (std::same_as<T, double>) {
            writer.WriteDouble(value);
        } else {
            // Only Decimal is left here, since BinaryElement admits nothing else that the tests
            // above let through.
            writer.WriteDecimal(value);
        }
    }
};

}  // namespace zelk::core
