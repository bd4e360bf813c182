// `KvStorage`: a small persistent store of string keys and string values with int, double
// and string accessors. The whole map lives in memory and after every change is saved as
// one JSON object of strings (e.g. {"volume":"0.5","level":"12"}) under one path of an
// `IStorage` (default: a `FileStorage` with plain JSON and immediate, crash-safe writes).
//
//   KvStorage prefs(dataPath + "/__KvStorage", nullptr);
//   co_await prefs.Init();                  // required before any other call
//   prefs.SetInt("level", 12);
//
// Not thread-safe: one thread at a time (the main thread in practice).
#pragma once

#include <memory>
#include <ranges>
#include <string>

#include <nlohmann/json.hpp>

#include "async/Task.h"
#include "zelk/core/storages/IStorage.h"

namespace zelk::core {

class KvStorage {
public:
    /// Keys in insertion order.
    using Map = nlohmann::ordered_map<std::string, std::string>;

    /// A null storage becomes `FileStorage(nullptr, nullptr, nullptr)`.
    KvStorage(std::string storageFilePath, std::shared_ptr<IStorage> storage);

    /// Loads the document; a missing or unreadable one gives an empty store. Completes with
    /// true, or fails with the deserialization error (the store is then uninitialised).
    /// Calling it again reloads and replaces the map.
    async::Task<bool> Init();

    // Every accessor below throws InvalidOperationException before `Init` has completed.

    /// The stored text converted with `StringConverter::ConvertTo`, or `defaultValue` for
    /// an absent key. A text that is not such a number throws FormatException (or
    /// OverflowException).
    int GetInt(const std::string& key, int defaultValue) const;
    /// As GetInt, for a double.
    double GetDouble(const std::string& key, double defaultValue) const;
    /// The stored text itself, or `defaultValue` for an absent key.
    std::string GetString(const std::string& key, const std::string& defaultValue) const;
    /// Store the value's text, then save the whole document. A key or string value that is
    /// not valid UTF-8 raises ArgumentException and changes nothing.
    void SetInt(const std::string& key, int value);
    /// As SetInt, storing the double's text.
    void SetDouble(const std::string& key, double value);
    /// As SetInt, storing `value` itself.
    void SetString(const std::string& key, std::string value);
    /// Removes the key; saves only when it was there.
    void DeleteKey(const std::string& key);
    /// Removes every key and always saves.
    void DeleteAllKey();
    /// True when `key` holds a value.
    bool HasKey(const std::string& key) const;
    /// A live view of the keys in map order: it reflects later changes (iterators are
    /// invalidated by changes, as for the map itself).
    auto GetAllKeys() const { return std::views::keys(Data()); }

    /// The path of the document in the storage, as given at construction (usable before `Init`).
    const std::string& StorageFilePath() const { return _storageFilePath; }

private:
    const Map& Data() const;
    Map& Data();
    const std::string* Find(const std::string& key) const;
    void Store(const std::string& key, std::string text);
    void SaveAll();

    std::string _storageFilePath;
    std::shared_ptr<IStorage> _storage;
    Map _data;
    bool _initialized = false;
};

}  // namespace zelk::core
