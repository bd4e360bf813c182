#include "zelk/core/cache/MemCache.h"

#include <fmt/format.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "async/DemangledName.h"

namespace zelk::core {

namespace detail {

std::string HeldTypeName(const std::any& value) {
    return value.has_value() ? async::DemangledName(value.type()) : std::string("null");
}

void ThrowNullValue(const std::string& key, const std::type_info& target) {
    throw NullReferenceException(
        fmt::format("The value of '{}' is null and cannot be read as {}", key, async::DemangledName(target)));
}

void ThrowInvalidCast(const std::string& key, const std::any& value, const std::type_info& target) {
    throw InvalidCastException(fmt::format("Unable to cast the value of '{}' from {} to {}", key,
                                           HeldTypeName(value), async::DemangledName(target)));
}

}  // namespace detail

namespace {

// any_cast matches the exact type, so the order of the tests does not matter and an unlisted type,
// such as unsigned int, falls through to its type name.
std::string ValueText(const std::any& value) {
    if (!value.has_value())
        return {};
    if (const auto* b = std::any_cast<bool>(&value))
        return *b ? "True" : "False";
    if (const auto* i = std::any_cast<int32_t>(&value))
        return std::to_string(*i);
    if (const auto* l = std::any_cast<int64_t>(&value))
        return std::to_string(*l);
    if (const auto* d = std::any_cast<double>(&value))
        return fmt::format("{}", *d);
    if (const auto* f = std::any_cast<float>(&value))
        return fmt::format("{}", *f);
    if (const auto* s = std::any_cast<std::string>(&value))
        return *s;
    if (const auto* j = std::any_cast<nlohmann::ordered_json>(&value))
        return j->dump();
    if (const auto* j = std::any_cast<nlohmann::json>(&value))
        return j->dump();
    return detail::HeldTypeName(value);
}

}  // namespace

void MemCache::Store(const std::string& key, std::any value) {
    std::lock_guard lock(_lock);
    if (auto it = _cache.find(key); it != _cache.end()) {
        // Replacing in place keeps the key's original position in the order.
        it->second->second = std::move(value);
        return;
    }
    _entries.emplace_back(key, std::move(value));
    // List iterators survive insertions and removals of other entries, so the map can hold them
    // for as long as the entry exists.
    _cache.emplace(key, std::prev(_entries.end()));
}

void MemCache::DeleteValue(const std::string& key) {
    std::lock_guard lock(_lock);
    if (auto it = _cache.find(key); it != _cache.end()) {
        // The list entry goes first, because its position is read from the map entry erased next.
        _entries.erase(it->second);
        _cache.erase(it);
    }
}

std::optional<std::any> MemCache::Find(const std::string& key) const {
    std::lock_guard lock(_lock);
    auto it = _cache.find(key);
    if (it == _cache.end())
        return std::nullopt;
    // An empty optional means an absent key; an optional holding an empty any means a stored null.
    return it->second->second;
}

bool MemCache::Contains(const std::string& key) const {
    std::lock_guard lock(_lock);
    return _cache.contains(key);
}

void MemCache::Clear() {
    std::lock_guard lock(_lock);
    _cache.clear();
    _entries.clear();
}

std::string MemCache::ToString() const {
    std::lock_guard lock(_lock);
    std::string text;
    for (const auto& [key, value] : _entries) {
        text += key;
        text += ':';
        text += ValueText(value);
        text += '\n';
    }
    return text;
}

}  // namespace zelk::core
