// The read function of one binary element type, chosen when the code is compiled:
// BinaryReadHelper<int32_t>::Read(reader) reads four little-endian bytes.
#pragma once

#include <type_traits>

#include "zelk/core/gameconfig/gameconfigparser/BinaryElement.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryReader.h"

namespace zelk::core {

// Maps an element type to one BinaryReader call, so that code reading lists or dictionaries can be
// written once for every BinaryElement. Integers are chosen by signedness and size rather than by
// name, so two distinct types of equal width share a read. Nothing is kept between calls except
// the reader's own position, and the data is read with no type check: the caller must ask for the
// types in the order they were written.
template <BinaryElement T>
struct BinaryReadHelper {
    /// Reads one T with the matching BinaryReader call; its errors pass through.
    static T Read(BinaryReader& reader) {
        if constexpr (std::same_as<T, bool>) {
            return reader.ReadBoolean();
        } else if constexpr (std::same_as<T, char16_t>) {
            return reader.ReadChar();
        } else if constexpr (std::same_as<T, std::string>) {
            return reader.ReadString();
        } else if constexpr (detail::BinaryInteger<T> && std::is_signed_v<T>) {
            // The cast gives back T itself: where long has 8 bytes, it comes through ReadInt64 and
            // leaves as long.
            if constexpr (sizeof(T) == 1)
                return static_cast<T>(reader.ReadSByte());
            if constexpr (sizeof(T) == 2)
                return static_cast<T>(reader.ReadInt16());
            if constexpr (sizeof(T) == 4)
                return static_cast<T>(reader.ReadInt32());
            if constexpr (sizeof(T) == 8)
                return static_cast<T>(reader.ReadInt64());
        } else if constexpr (detail::BinaryInteger<T>) {
            if constexpr (sizeof(T) == 1)
                return static_cast<T>(reader.ReadByte());
            if constexpr (sizeof(T) == 2)
                return static_cast<T>(reader.ReadUInt16());
            if constexpr (sizeof(T) == 4)
                return static_cast<T>(reader.ReadUInt32());
            if constexpr (sizeof(T) == 8)
                return static_cast<T>(reader.ReadUInt64());
        } else if constexpr (std::same_as<T, float>) {
            return reader.ReadSingle();
        } else if constexpr (std::same_as<T, double>) {
            return reader.ReadDouble();
        } else {
            // The concept leaves only Decimal here; an element type added without its own branch
            // would fall through to this call.
            return reader.ReadDecimal();
        }
    }
};

}  // namespace zelk::core
