/*
 * Keeps one process-wide map of typed values that mirrors a JSON file. Each access takes the
 * store's mutex and calls EnsureLoaded before it touches the map, so the file is read on first use
 * and again when its path changes. Setters and deletions change only memory and mark the store
 * dirty; Save encodes the whole map and replaces the file.
 */
#include "platform/engine/app/PlayerPrefs.h"

#include <limits>
#include <map>
#include <mutex>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/base/DurableFile.h"
#include "platform/engine/app/Application.h"
#include "platform/engine/app/Debug.h"

namespace engine {
namespace {

using Value = std::variant<int, float, std::string>;

struct Store {
    // Recursive: errors are logged while it is held, and a log handler may read a value.
    std::recursive_mutex mutex;
    // The transparent comparator lets find take a string_view without building a std::string.
    std::map<std::string, Value, std::less<>> values;
    // The path the values came from; EnsureLoaded compares it with the current path, and Save
    // writes to it.
    std::filesystem::path loadedFrom;
    bool loaded = false;
    // True while memory holds changes that the file lacks.
    bool dirty = false;
};

Store& GetStore() {
    static Store store;
    return store;
}

std::map<std::string, Value, std::less<>> Decode(const std::string& text, const std::filesystem::path& file) {
    std::map<std::string, Value, std::less<>> values;
    // With exceptions turned off, malformed text gives a discarded value, which is not an object,
    // so one check covers both broken JSON and a wrong top-level type.
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) {
        Debug::LogError("PlayerPrefs: " + file.string() + " is not a preferences file; starting empty");
        return values;
    }
    for (const auto& [key, value] : document.items()) {
        // Only integers that fit an int stay ints: 5 loads as int, while 3000000000 falls through
        // to the next branch and becomes a float. Booleans, nulls, arrays and objects are dropped.
        if (value.is_number_integer() && value.get<int64_t>() >= std::numeric_limits<int>::min() &&
            value.get<int64_t>() <= std::numeric_limits<int>::max()) {
            values.emplace(key, value.get<int>());
        } else if (value.is_number()) {
            values.emplace(key, value.get<float>());
        } else if (value.is_string()) {
            values.emplace(key, value.get<std::string>());
        }
    }
    return values;
}

std::string Encode(const std::map<std::string, Value, std::less<>>& values) {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : values) {
        // The visit writes each value as its own JSON type. A float of 2 is written as 2.0, so
        // Decode reads it back as a float and not an int.
        std::visit([&](const auto& v) { document[key] = v; }, value);
    }
    return document.dump(2);
}

// Loads the file of the current data folder if it is not the one in memory. Caller holds
// the lock.
void EnsureLoaded(Store& store) {
    const std::filesystem::path file = PlayerPrefs::FilePath();
    if (store.loaded && store.loadedFrom == file)
        return;
    store.values.clear();
    if (auto text = platformbase::ReadWholeFile(file))
        store.values = Decode(*text, file);
    store.loadedFrom = file;
    store.loaded = true;
    // Memory now matches what was read, so a Save without further changes writes nothing. A
    // missing file likewise leaves an empty, unchanged store.
    store.dirty = false;
}

template <class T>
T Get(std::string_view key, T fallback) {
    auto& store = GetStore();
    std::lock_guard lock(store.mutex);
    EnsureLoaded(store);
    const auto it = store.values.find(key);
    if (it == store.values.end())
        return fallback;
    // Types are matched exactly, without conversion: after SetInt("a", 2), GetFloat("a", 0.5f)
    // returns 0.5.
    const T* value = std::get_if<T>(&it->second);
    return value ? *value : fallback;
}

void Set(std::string_view key, Value value) {
    auto& store = GetStore();
    std::lock_guard lock(store.mutex);
    EnsureLoaded(store);
    store.values.insert_or_assign(std::string(key), std::move(value));
    store.dirty = true;
}

}  // namespace

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}
std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    return Get<std::string>(key, std::string(defaultValue));
}
void PlayerPrefs::SetInt(std::string_view key, int value) {
    Set(key, value);
}
int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    return Get<int>(key, defaultValue);
}
void PlayerPrefs::SetFloat(std::string_view key, float value) {
    Set(key, value);
}
float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    return Get<float>(key, defaultValue);
}

bool PlayerPrefs::HasKey(std::string_view key) {
    auto& store = GetStore();
    std::lock_guard lock(store.mutex);
    EnsureLoaded(store);
    return store.values.find(key) != store.values.end();
}

void PlayerPrefs::DeleteKey(std::string_view key) {
    auto& store = GetStore();
    std::lock_guard lock(store.mutex);
    EnsureLoaded(store);
    // Removing an absent key leaves the dirty flag alone, so it causes no write.
    if (const auto it = store.values.find(key); it != store.values.end()) {
        store.values.erase(it);
        store.dirty = true;
    }
}

void PlayerPrefs::DeleteAll() {
    auto& store = GetStore();
    std::lock_guard lock(store.mutex);
    EnsureLoaded(store);
    store.values.clear();
    store.dirty = true;
}

bool PlayerPrefs::Save() {
    auto& store = GetStore();
    std::lock_guard lock(store.mutex);
    EnsureLoaded(store);
    if (!store.dirty)
        return true;
    std::string error;
    if (!platformbase::WriteFileAtomically(store.loadedFrom, Encode(store.values), error)) {
        Debug::LogError("PlayerPrefs: save failed: " + error);
        return false;
    }
    // Cleared only after a successful write, so a failed Save is tried again by the next one.
    store.dirty = false;
    return true;
}

void PlayerPrefs::Reload() {
    auto& store = GetStore();
    std::lock_guard lock(store.mutex);
    // Makes EnsureLoaded read again although the path is the same; that also discards unsaved
    // values and resets the dirty flag.
    store.loaded = false;
    EnsureLoaded(store);
}

std::filesystem::path PlayerPrefs::FilePath() {
    return Application::PersistentDataPath() / "prefs.json";
}

}  // namespace engine
