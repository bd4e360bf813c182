// Operations on the nested maps game code keeps everywhere, working in place on the
// project's Dictionary and on any standard-like map (std::map, std::unordered_map, ...):
//   multimap           map<K, list<V>>                 Add, AddRange, Remove(key, value)
//   map of multimaps   map<K1, map<K2, list<V>>>        Add(key1, key2, value)
//   two-level map      map<K1, map<K2, V>>              Add, Set, Find, Remove(key1, key2)
// Inner lists and maps are created on first use and never removed, even when empty.
//
//   std::unordered_map<int, std::vector<std::string>> byLevel;
//   DictionaryUtils::Add(byLevel, 3, "goblin");
//
// No locks: as thread-safe as the containers passed in.
#pragma once

#include <algorithm>
#include <concepts>
#include <string_view>
#include <utility>

#include "zelk/core/utils/detail/MapAccess.h"

namespace zelk::core {

namespace collections {

/// A sequence container; text is a value here, not a list of characters.
template <class L>
concept List =
    !std::convertible_to<const L&, std::string_view> && requires(L l, const typename L::value_type& v) {
    l.push_back(v);
    l.erase(l.begin());
};
template <class M>
concept MultiMap = Map<M> && List<typename M::mapped_type>;
template <class M>
concept MapOfMaps = Map<M> && Map<typename M::mapped_type>;

}  // namespace collections

class DictionaryUtils {
public:
    /// Appends `value` to the list of `key`, creating the list if absent.
    template <collections::MultiMap M, class K, class V>
    requires std::convertible_to<V, typename M::mapped_type::value_type>
    static void Add(M& dic, const K& key, V&& value) {
        collections::GetOrAdd(dic, key).push_back(std::forward<V>(value));
    }

    /// Appends all of `lstValue`, in order, to the list of `key`.
    template <collections::MultiMap M, class K, class Values>
    static void AddRange(M& dic, const K& key, const Values& lstValue) {
        auto& list = collections::GetOrAdd(dic, key);
        list.insert(list.end(), std::begin(lstValue), std::end(lstValue));
    }

    /// Removes the first element equal to `value` from the list of `key`. True when the
    /// key is absent (nothing to remove); otherwise whether an element was removed.
    template <collections::MultiMap M, class K, class V>
    requires std::equality_comparable_with<typename M::mapped_type::value_type, V>
    static bool Remove(M& dic, const K& key, const V& value) {
        auto* list = collections::FindValue(dic, key);
        if (list == nullptr)
            return true;
        const auto found = std::find(list->begin(), list->end(), value);
        if (found == list->end())
            return false;
        list->erase(found);
        return true;
    }

    /// Map of multimaps: appends `value` to the list of (key1, key2).
    template <collections::MapOfMaps M, class K1, class K2, class V>
    requires collections::MultiMap<typename M::mapped_type> &&
        std::convertible_to<V, typename M::mapped_type::mapped_type::value_type>
    static void Add(M& dic, const K1& key1, const K2& key2, V&& value) {
        Add(collections::GetOrAdd(dic, key1), key2, std::forward<V>(value));
    }

    /// Two-level map: inserts key2 -> value under key1 only if key2 is absent; returns
    /// whether it was inserted (an existing value stays).
    template <collections::MapOfMaps M, class K1, class K2, class V>
    requires std::convertible_to<V, typename M::mapped_type::mapped_type>
    static bool Add(M& dic, const K1& key1, const K2& key2, V&& value) {
        return collections::TryAdd(collections::GetOrAdd(dic, key1), key2, std::forward<V>(value));
    }

    /// Two-level map: inserts or replaces key2 -> value under key1.
    template <collections::MapOfMaps M, class K1, class K2, class V>
    static void Set(M& dic, const K1& key1, const K2& key2, V&& value) {
        collections::Set(collections::GetOrAdd(dic, key1), key2, std::forward<V>(value));
    }

    /// Two-level map: the value of (key1, key2), or the empty value when either key is
    /// absent. Creates nothing.
    template <collections::MapOfMaps M, class K1, class K2>
    static typename M::mapped_type::mapped_type Find(const M& dic, const K1& key1, const K2& key2) {
        using Value = typename M::mapped_type::mapped_type;
        const auto* inner = collections::FindValue(dic, key1);
        if (inner == nullptr)
            return Value{};
        const auto* value = collections::FindValue(*inner, key2);
        return value == nullptr ? Value{} : *value;
    }

    /// Two-level map: removes key2 under key1. True when key1 is absent (nothing to
    /// remove); otherwise whether key2 was present.
    template <collections::MapOfMaps M, class K1, class K2>
    requires(!collections::MultiMap<M>) static bool Remove(M& dic, const K1& key1, const K2& key2) {
        auto* inner = collections::FindValue(dic, key1);
        if (inner == nullptr)
            return true;
        return collections::Remove(*inner, key2);
    }
};

}  // namespace zelk::core
