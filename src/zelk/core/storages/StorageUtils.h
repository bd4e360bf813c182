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
    static std::shared_ptr<IStorage> Storage;

    template <class T>
        requires(!std::convertible_to<const T&, std::span<const uint8_t>>)
    static void Save(const std::string& path, const T& obj) {
        Storage->Save(path, obj);
    }
    template <class T>
    static async::Task<T> Load(const std::string& path) {
        return Storage->Load<T>(path);
    }
    static void Save(const std::string& path, std::span<const uint8_t> data) { Storage->Save(path, data); }
    static async::Task<std::optional<IStorage::Bytes>> Load(const std::string& path) { return Storage->Load(path); }
};

}  // namespace zelk::core
