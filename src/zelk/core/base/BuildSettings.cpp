#include "zelk/core/base/BuildSettings.h"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zelk::core {
namespace {

std::mutex& Mutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::string, std::less<>>& Values() {
    static std::map<std::string, std::string, std::less<>> values;
    return values;
}

}  // namespace

bool BuildSettings::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    return LoadJson(text.str());
}

bool BuildSettings::LoadJson(std::string_view json) {
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    std::lock_guard lock(Mutex());
    for (const auto& [key, value] : doc.items()) {
        Values()[key] = value.is_string() ? value.get<std::string>() : value.dump();
    }
    return true;
}

void BuildSettings::Set(const std::string& key, std::string value) {
    std::lock_guard lock(Mutex());
    Values()[key] = std::move(value);
}

bool BuildSettings::Has(const std::string& key) {
    std::lock_guard lock(Mutex());
    return Values().count(key) != 0;
}

std::string BuildSettings::Get(const std::string& key, std::string_view fallback) {
    std::lock_guard lock(Mutex());
    const auto it = Values().find(key);
    return it == Values().end() ? std::string(fallback) : it->second;
}

std::optional<std::string> BuildSettings::Find(const std::string& key) {
    std::lock_guard lock(Mutex());
    const auto it = Values().find(key);
    if (it == Values().end()) return std::nullopt;
    return it->second;
}

void BuildSettings::Clear() {
    std::lock_guard lock(Mutex());
    Values().clear();
}

}  // namespace zelk::core
