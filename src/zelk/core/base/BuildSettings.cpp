/*
 * Keeps one process-wide map of string settings behind one mutex. `Load` reads a file and passes
 * its text to `LoadJson`, which parses and checks everything before merging, while the other
 * members each do a single locked map operation. The mutex is not recursive, so a member must not
 * call another while holding it.
 */
#include "zelk/core/base/BuildSettings.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "zelk/core/base/Exception.h"
#include "zelk/core/serializers/BoundedJson.h"

namespace zelk::core {
namespace {

std::mutex& Mutex() {
    static std::mutex m;
    return m;
}

// A function-local static is built on first use, so settings can be used even during another
// file's static initialisation. Callers must hold `Mutex()` while using the returned reference.
std::map<std::string, std::string, std::less<>>& Values() {
    static std::map<std::string, std::string, std::less<>> values;
    return values;
}

}  // namespace

bool BuildSettings::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    if (!in || in.bad()) {
        error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    if (LoadJson(text.str(), error))
        return true;
    // `LoadJson` knows no path, so it is put in front of the cause here.
    error = path + ": " + error;
    return false;
}

bool BuildSettings::LoadJson(std::string_view json, std::string& error) {
    nlohmann::ordered_json doc;
    try {
        doc = BoundedJson::Parse(json);
    } catch (const FormatException& e) {
        error = std::string(e.Message());
        return false;
    }
    if (!doc.is_object()) {
        error = std::string("the settings are a JSON ") + doc.type_name() + ", not an object of strings.";
        return false;
    }
    // Every member is checked before any is taken: a bad file changes nothing.
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_string()) {
            // Names the key and the JSON type but leaves out the value, which may be secret.
            error = "the setting '" + key + "' is a JSON " + value.type_name() + ", not a string.";
            return false;
        }
    }
    // Locked only for the merge, once nothing can be rejected any more: other threads see all the
    // new settings or none. Keys absent from the document keep their values.
    std::lock_guard lock(Mutex());
    for (auto& [key, value] : doc.items())
        Values()[key] = std::move(value.get_ref<std::string&>());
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
    // The returned string is copied before the lock is released, so a later `Set` or `Clear`
    // cannot affect it.
    return it == Values().end() ? std::string(fallback) : it->second;
}

std::optional<std::string> BuildSettings::Find(const std::string& key) {
    std::lock_guard lock(Mutex());
    const auto it = Values().find(key);
    // Unlike `Get` with its default fallback, this tells an unset key from one set to "".
    if (it == Values().end())
        return std::nullopt;
    return it->second;
}

void BuildSettings::Clear() {
    std::lock_guard lock(Mutex());
    Values().clear();
}

}  // namespace zelk::core
