// `KvStrageUtils`: the shared default key-value store. `KvStrageUtils::KvStorage` is created
// on first use as a store at the relative path "__KvStorage" (the working directory) over
// a plain `FileStorage`; a game may replace it with a store on a full path before `Init`.
// `Init` is static; the other operations belong to `KvStrageUtils` objects, which have no
// state and all act on the one shared store.
//
//   co_await KvStrageUtils::Init();
//   KvStrageUtils kv;
//   kv.SetInt("level", 3);
//
// Not thread-safe: one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "zelk/core/storages/KvStorage.h"

namespace zelk::core {

class KvStrageUtils {
public:
    /// The document's path of the default store.
    static constexpr const char* kDefaultPath = "__KvStorage";
    /// The shared store; replace it before `Init`, from the thread that uses it. Must not be null.
    static std::shared_ptr<class KvStorage> KvStorage;

    /// `KvStorage->Init()`: loads the shared store; required before any other operation.
    static async::Task<bool> Init();

    /// The shared store's KvStorage::GetInt.
    int GetInt(const std::string& key, int defaultValue) const {
        return KvStorage->GetInt(key, defaultValue);
    }
    /// The shared store's KvStorage::GetDouble.
    double GetDouble(const std::string& key, double defaultValue) const {
        return KvStorage->GetDouble(key, defaultValue);
    }
    /// The shared store's KvStorage::GetString.
    std::string GetString(const std::string& key, const std::string& defaultValue) const {
        return KvStorage->GetString(key, defaultValue);
    }
    /// The shared store's KvStorage::SetInt: stores the value and saves the whole document.
    void SetInt(const std::string& key, int value) { KvStorage->SetInt(key, value); }
    /// The shared store's KvStorage::SetDouble.
    void SetDouble(const std::string& key, double value) { KvStorage->SetDouble(key, value); }
    /// The shared store's KvStorage::SetString.
    void SetString(const std::string& key, std::string value) { KvStorage->SetString(key, std::move(value)); }
    /// The shared store's KvStorage::DeleteKey.
    void DeleteKey(const std::string& key) { KvStorage->DeleteKey(key); }
    /// The shared store's KvStorage::DeleteAllKey.
    void DeleteAllKey() { KvStorage->DeleteAllKey(); }
    /// The shared store's KvStorage::HasKey.
    bool HasKey(const std::string& key) const { return KvStorage->HasKey(key); }
    /// A live view of the shared store's keys (of the store installed at the time of the call).
    auto GetAllKeys() const { return KvStorage->GetAllKeys(); }
};

}  // namespace zelk::core
