// How the collection helpers (DictionaryUtils, DictionaryExtension) reach into a map, so
// that they work alike on the project's Dictionary (what the table readers return) and on
// any standard-like map (std::map, std::unordered_map, ...). Stateless.
#pragma once

#include <type_traits>
#include <utility>

#include "zelk/core/base/Dictionary.h"

namespace zelk::core::collections {

template <class M>
struct IsDictionary : std::false_type {};
template <class K, class V, class Hash, class KeyEqual>
struct IsDictionary<Dictionary<K, V, Hash, KeyEqual>> : std::true_type {};

template <class M>
concept StandardMap = requires(M m, const typename M::key_type& k) {
    typename M::mapped_type;
    m.find(k);
    m.try_emplace(k);
};

/// A map the helpers accept: a Dictionary or a standard-like map.
template <class M>
concept Map = IsDictionary<std::remove_cv_t<M>>::value || StandardMap<M>;

/// The value of `key`, or null (a pointer to const for a const map).
template <class M, class K>
requires Map<std::remove_const_t<M>>
auto* FindValue(M& map, const K& key) {
    if constexpr (IsDictionary<std::remove_const_t<M>>::value) {
        return map.Find(key);
    } else {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }
}

/// The value of `key`, default-constructed and added first when absent.
template <Map M, class K>
typename M::mapped_type& GetOrAdd(M& map, const K& key) {
    if constexpr (IsDictionary<M>::value) {
        return map.GetOrAdd(key);
    } else {
        return map.try_emplace(key).first->second;
    }
}

/// Adds key -> value unless the key is present (the existing value stays); whether it was
/// added.
template <Map M, class K, class V>
bool TryAdd(M& map, const K& key, V&& value) {
    if constexpr (IsDictionary<M>::value) {
        return map.TryAdd(key, std::forward<V>(value));
    } else {
        return map.try_emplace(key, std::forward<V>(value)).second;
    }
}

/// Adds key -> value or replaces the value of a present key.
template <Map M, class K, class V>
void Set(M& map, const K& key, V&& value) {
    if constexpr (IsDictionary<M>::value) {
        map.Set(key, std::forward<V>(value));
    } else {
        map.insert_or_assign(key, std::forward<V>(value));
    }
}

/// Removes `key`; whether it was present.
template <Map M, class K>
bool Remove(M& map, const K& key) {
    if constexpr (IsDictionary<M>::value) {
        return map.Remove(key);
    } else {
        return map.erase(key) > 0;
    }
}

}  // namespace zelk::core::collections
