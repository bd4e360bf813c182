// Lookups with a default and copies of standard-like maps.
//
//   int gold = DictionaryExtension::GetOrDefault(wallet, "gold", 0);
//   auto deep = DictionaryExtension::Clone(byLevel, [](const auto& list) { return Copy(list); });
//
// No locks: as thread-safe as the map passed in.
#pragma once

#include <utility>

namespace zelk::core {

class DictionaryExtension {
public:
    /// The value of `key`, or `defaultValue` when absent.
    template <class Map, class K, class V>
    static typename Map::mapped_type GetOrDefault(const Map& dic, const K& key, V&& defaultValue) {
        const auto it = dic.find(key);
        return it == dic.end() ? typename Map::mapped_type(std::forward<V>(defaultValue)) : it->second;
    }

    /// A new map of the same pairs; values are copied as they are (a pointer value is
    /// shared, not cloned).
    template <class Map>
    static Map Clone(const Map& dic) {
        return Map(dic.begin(), dic.end());
    }

    /// A new map of the same keys with each value replaced by cloneValueFunction(value),
    /// called once per entry in enumeration order. Its errors propagate.
    template <class Map, class F>
    static Map Clone(const Map& dic, F&& cloneValueFunction) {
        Map copy;
        for (const auto& [key, value] : dic) copy.emplace(key, cloneValueFunction(value));
        return copy;
    }
};

}  // namespace zelk::core
