// Typed writes of the binary table format, the exact inverses of BinaryReaderExtension:
// counts as signed 32-bit numbers, values in list order, dictionary pairs in enumeration
// order.
//
//   BinaryWriterExtension::Write<int32_t>(writer, 7);
//   BinaryWriterExtension::WriteList<int32_t>(writer, {1, 2});   // 02 00 00 00 01 00 00 00 02 00 00 00
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zelk/core/base/Dictionary.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryWriteHelper.h"

namespace zelk::core {

class BinaryWriterExtension {
public:
    /// One value of T.
    template <BinaryElement T>
    static void Write(BinaryWriter& writer, const T& data) {
        BinaryWriteHelper<T>::Write(writer, data);
    }

    /// The count, then the values. ArgumentOutOfRangeException, before anything is written,
    /// for more than 2^31 - 1 items; the same holds for the two below.
    template <BinaryElement T>
    static void WriteList(BinaryWriter& writer, const std::vector<T>& list) {
        WriteCount(writer, list.size());
        for (const auto& value : list)
            Write<T>(writer, value);
    }

    /// The count of inner lists, then each as WriteList writes it.
    template <BinaryElement T>
    static void WriteListList(BinaryWriter& writer, const std::vector<std::vector<T>>& list) {
        WriteCount(writer, list.size());
        for (const std::vector<T>& inner : list)
            WriteList<T>(writer, inner);
    }

    /// The count, then each key followed by its value.
    template <BinaryElement K, BinaryElement V>
    static void WriteDict(BinaryWriter& writer, const Dictionary<K, V>& dict) {
        WriteCount(writer, dict.Count());
        for (const auto& [key, value] : dict) {
            Write<K>(writer, key);
            Write<V>(writer, value);
        }
    }

private:
    static void WriteCount(BinaryWriter& writer, size_t count) {
        if (count > static_cast<size_t>(INT32_MAX)) {
            throw ArgumentOutOfRangeException(
                "A collection of more than 2147483647 items cannot be written.");
        }
        writer.WriteInt32(static_cast<int32_t>(count));
    }
};

}  // namespace zelk::core
