// Lookups with a default and copies of maps: the project's Dictionary or any standard-like
// map (std::map, std::unordered_map, ...).
//
//   int gold = DictionaryExtension::GetOrDefault(wallet, "gold", 0);
//   auto deep = DictionaryExtension::Clone(byLevel, [](const auto& list) { return Copy(list); });
//
// No locks: as thread-safe as the map passed in.
#pragma once

#include <utility>

#include "zelk/core/utils/detail/MapAccess.h"

namespace zelk::core {

class DictionaryExtension {
public:
    /// The value of `key`, or `defaultValue` when absent.
    template <collections::Map Map, class K, class V>
    static typename Map::mapped_type GetOrDefault(const Map& dic, const K& key, V&& defaultValue) {
        const auto* value = collections::FindValue(dic, key);
        return value == nullptr ? typename Map::mapped_type(std::forward<V>(defaultValue)) : *value;
    }

    /// A new map of the same pairs in the source's order; values are copied as they are (a
    /// pointer value is shared, not cloned).
    template <collections::Map Map>
    static Map Clone(const Map& dic) {
        if constexpr (collections::IsDictionary<Map>::value) {
            return dic;
        } else {
            return Map(dic.begin(), dic.end());
        }
    }

    /// A new map of the same keys with each value replaced by cloneValueFunction(value),
    /// called once per entry in enumeration order. Its errors propagate.
    template <collections::Map Map, class F>
    static Map Clone(const Map& dic, F&& cloneValueFunction) {
        Map copy;
        for (const auto& [key, value] : dic)
            collections::TryAdd(copy, key, cloneValueFunction(value));
        return copy;
    }
};

}  // namespace zelk::core
