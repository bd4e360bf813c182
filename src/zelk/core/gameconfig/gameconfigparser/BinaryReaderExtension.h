// Typed reads of the binary table format: one value, a list (signed 32-bit count, then
// the values), a list of lists (the count of inner lists, then each as a list) and a
// dictionary (the count, then each key followed by its value).
//
//   void Unpack(BinaryReader& reader) override {
//       Id = BinaryReaderExtension::Read<int32_t>(reader);
//       Rewards = BinaryReaderExtension::ReadDict<int32_t, int32_t>(reader);
//   }
//
// Errors: EndOfStreamException when the data is shorter than a count promises (raised
// before room for the values is allocated), ArgumentOutOfRangeException for a negative
// count, DuplicateKeyException for a repeated dictionary key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zelk/core/base/Dictionary.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/gameconfig/gameconfigparser/BinaryReadHelper.h"

namespace zelk::core {

class BinaryReaderExtension {
public:
    /// One value of T.
    template <BinaryElement T>
    static T Read(BinaryReader& reader) {
        return BinaryReadHelper<T>::Read(reader);
    }

    /// A count, then that many values of T, in order.
    template <BinaryElement T>
    static std::vector<T> ReadList(BinaryReader& reader) {
        const size_t count = ReadCount(reader, BinaryMinSize<T>());
        std::vector<T> list;
        list.reserve(count);
        for (size_t i = 0; i < count; ++i)
            list.push_back(Read<T>(reader));
        return list;
    }

    /// A count, then that many lists as ReadList reads them.
    template <BinaryElement T>
    static std::vector<std::vector<T>> ReadListList(BinaryReader& reader) {
        const size_t count = ReadCount(reader, sizeof(int32_t));
        std::vector<std::vector<T>> list;
        list.reserve(count);
        for (size_t i = 0; i < count; ++i)
            list.push_back(ReadList<T>(reader));
        return list;
    }

    /// A count, then that many key-value pairs, kept in the order read.
    template <BinaryElement K, BinaryElement V>
    static Dictionary<K, V> ReadDict(BinaryReader& reader) {
        const size_t count = ReadCount(reader, BinaryMinSize<K>() + BinaryMinSize<V>());
        Dictionary<K, V> dict;
        dict.Reserve(count);
        for (size_t i = 0; i < count; ++i) {
            K key = Read<K>(reader);
            dict.Add(std::move(key), Read<V>(reader));
        }
        return dict;
    }

private:
    // The signed 32-bit count of a composite, checked against the bytes left (each of the
    // values takes at least `minValueSize` bytes).
    static size_t ReadCount(BinaryReader& reader, size_t minValueSize) {
        const int32_t count = reader.ReadInt32();
        if (count < 0) {
            throw ArgumentOutOfRangeException("The count " + std::to_string(count) +
                                              " is negative; a capacity must be non-negative.");
        }
        reader.Require(static_cast<size_t>(count), minValueSize);
        return static_cast<size_t>(count);
    }
};

}  // namespace zelk::core
