// A process-wide MemCache, independent of the project configuration, for any data that
// code wants to share across the application.
//
//   MemCacheUtils::SetValue("last_room", 12);
//   int room = MemCacheUtils::GetValue("last_room", 0);
//
// Thread affinity: as MemCache, every member may be called from any thread.
#pragma once

#include <string>
#include <utility>

#include "zelk/core/cache/MemCache.h"

namespace zelk::core {

class MemCacheUtils {
public:
    /// Stores or replaces the value under `key` (see MemCache::SetValue).
    template <class V>
    static void SetValue(const std::string& key, V&& value) {
        Cache().SetValue(key, std::forward<V>(value));
    }
    /// Removes `key`; an absent key is no error.
    static void DeleteValue(const std::string& key) { Cache().DeleteValue(key); }
    /// The value under `key` as T, or `defaultValue` when absent; InvalidCastException for another type (see
    /// MemCache::GetValue).
    template <class T>
    static T GetValue(const std::string& key, T defaultValue) {
        return Cache().GetValue<T>(key, std::move(defaultValue));
    }
    /// The text under `key`, or `defaultValue` when absent.
    static std::string GetValue(const std::string& key, const char* defaultValue) {
        return Cache().GetValue(key, defaultValue);
    }
    /// Every entry, one "key:value" line each in insertion order.
    static std::string ToString() { return Cache().ToString(); }

    /// The cache itself, created on first use.
    static MemCache& Cache();
};

}  // namespace zelk::core
