// `StorageUtils`: the default storage facade. Every operation forwards to
// `StorageUtils::Storage`, at first a `FileStorage` with the default file operator,
// `JsonSerializer` and immediate saving; a game may replace it at start-up.
//
//   StorageUtils::Save(dataPath + "/profile.json", profile);
//   auto profile = co_await StorageUtils::Load<Profile>(dataPath + "/profile.json");
//
// Same thread rules as the installed storage (one thread at a time).
#pragma once

#include <memory>

#include "zelk/core/storages/IStorage.h"

namespace zelk::core {

class StorageUtils {
public:
    /// The storage every call goes to; replace it at start-up. Must not be null.
    static std::shared_ptr<IStorage> Storage;

    /// Serializes `obj` and saves it under `path` (IStorage::Save).
    template <class T>
    requires(!std::convertible_to<const T&, std::span<const uint8_t>>) static void Save(
        const std::string& path, const T& obj) {
        Storage->Save(path, obj);
    }
    /// The object under `path`, T{} when nothing is there (IStorage::Load).
    template <class T>
    static async::Task<T> Load(const std::string& path) {
        return Storage->Load<T>(path);
    }
    /// Saves raw bytes under `path`.
    static void Save(const std::string& path, std::span<const uint8_t> data) { Storage->Save(path, data); }
    /// The raw bytes under `path`, or nullopt.
    static async::Task<std::optional<IStorage::Bytes>> Load(const std::string& path) {
        return Storage->Load(path);
    }
};

}  // namespace zelk::core
