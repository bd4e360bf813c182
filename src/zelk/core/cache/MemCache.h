// A locked dictionary of values of mixed types with a typed read. A value keeps the exact
// type it was stored with: reading it as another type is an InvalidCastException, never a
// conversion (an int is not read as a double, a bool is not read as an int).
//
//   MemCache cache;
//   cache.SetValue("game_id", 7);                        // stored as int
//   cache.SetValue("name", "zelk");                      // text is stored as std::string
//   int id = cache.GetValue("game_id", 0);               // 7
//   auto name = cache.GetValue<std::optional<std::string>>("name", std::nullopt);
//
// Null: `SetValue(key, nullptr)` stores a null. Reading a null as a nullable type
// (std::optional, std::shared_ptr, a raw pointer, std::any) gives that type's empty value;
// reading it as any other type is a NullReferenceException. `std::optional<T>` also reads
// a stored `T`.
//
// Thread affinity: every member may be called from any thread; each holds the cache's lock
// for its whole duration, and errors are raised after the lock is released.
#pragma once

#include <any>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "zelk/core/base/Exception.h"

namespace zelk::core {

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

/// Types whose empty value stands for null.
template <class T>
inline constexpr bool IsNullable =
    // NOLINTNEXTLINE(misc-redundant-expression): the terms are equal only for some T
    IsOptional<T>::value || IsSharedPtr<T>::value || std::is_pointer_v<T> || std::is_same_v<T, std::any>;

/// Demangled name of the type an any holds ("null" for an empty one).
std::string HeldTypeName(const std::any& value);

[[noreturn]] void ThrowNullValue(const std::string& key, const std::type_info& target);
[[noreturn]] void ThrowInvalidCast(const std::string& key, const std::any& value,
                                   const std::type_info& target);

/// Text becomes std::string, nullptr becomes an empty any, an any is taken as it is.
template <class V>
std::any ToStored(V&& value) {
    using D = std::decay_t<V>;
    if constexpr (std::is_same_v<D, std::any>) {
        return std::forward<V>(value);
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        return {};
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*> ||
                         std::is_same_v<D, std::string_view>) {
        return std::string(value);
    } else {
        return D(std::forward<V>(value));
    }
}

template <class T>
T CastStored(const std::string& key, const std::any& value) {
    if constexpr (std::is_same_v<T, std::any>) {
        return value;
    } else {
        if (!value.has_value()) {
            if constexpr (IsNullable<T>) {
                return T{};
            } else {
                ThrowNullValue(key, typeid(T));
            }
        }
        if (const T* exact = std::any_cast<T>(&value))
            return *exact;
        if constexpr (IsOptional<T>::value) {
            if (const auto* inner = std::any_cast<typename T::value_type>(&value))
                return T(*inner);
        }
        ThrowInvalidCast(key, value, typeid(T));
    }
}

}  // namespace detail

/// A thread-safe store of values of any type by string key, in insertion order. A value reads back only as
/// its own type (`std::optional<T>` also reads a stored T); a stored null reads as the empty value of a
/// nullable type and throws NullReferenceException for any other.
class MemCache {
public:
    MemCache() = default;
    MemCache(const MemCache&) = delete;
    MemCache& operator=(const MemCache&) = delete;

    /// Stores or replaces the value under `key`.
    template <class V>
    void SetValue(const std::string& key, V&& value) {
        Store(key, detail::ToStored(std::forward<V>(value)));
    }

    /// Removes `key`; an absent key is no error.
    void DeleteValue(const std::string& key);

    /// The value under `key` as exactly `T`, or `defaultValue` when the key is absent.
    /// Throws InvalidCastException for a value of another type, NullReferenceException
    /// for a null read as a type that cannot be null.
    template <class T>
    T GetValue(const std::string& key, T defaultValue) const {
        std::optional<std::any> value = Find(key);
        if (!value)
            return defaultValue;
        return detail::CastStored<T>(key, *value);
    }
    /// Text default: reads a std::string.
    std::string GetValue(const std::string& key, const char* defaultValue) const {
        return GetValue<std::string>(key, std::string(defaultValue));
    }

    /// True when `key` holds a value, a stored null included.
    bool Contains(const std::string& key) const;
    /// Removes every entry.
    void Clear();

    /// One line per entry in insertion order: key, ':', the value's text form, '\n'.
    /// Booleans read "True"/"False", a null is empty, JSON is written compact, other
    /// objects by their type name.
    std::string ToString() const;

private:
    using Entries = std::list<std::pair<std::string, std::any>>;

    void Store(const std::string& key, std::any value);
    std::optional<std::any> Find(const std::string& key) const;

    mutable std::mutex _lock;
    Entries _entries;
    std::unordered_map<std::string, Entries::iterator> _cache;
};

}  // namespace zelk::core
