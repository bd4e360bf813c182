// `IStorage`: where serialized objects live, by path. The typed `Save<T>`/`Load<T>` are
// templates over any type `JsonConvert` knows and pass through the run-time forms
// `SaveObject`/`LoadObject` (the JSON document); the byte forms store raw bytes.
//
//   storage.Save("profile.json", profile);
//   Profile p = co_await storage.Load<Profile>("profile.json");   // T{} when nothing is there
//
// A storage object is used from one thread at a time. Loads are asynchronous; file
// storage completes them at once.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/Task.h"
#include "zelk/core/serializers/JsonConvert.h"

namespace zelk::core {

class IStorage {
public:
    using Bytes = std::vector<uint8_t>;  ///< Raw stored bytes.

    virtual ~IStorage() = default;

    /// Serializes `obj` and saves the bytes under `path`. A serialization error is thrown
    /// here, before anything is stored. Byte arrays go to the byte form instead.
    template <class T>
    requires(!std::convertible_to<const T&, std::span<const uint8_t>>) void Save(const std::string& path,
                                                                                 const T& obj) {
        SaveObject(path, JsonConvert::ToJson(obj));
    }

    /// The object under `path`; the empty value of T when there is nothing (or JSON null).
    /// Deserialization and decryption errors fail the task.
    template <class T>
    async::Task<T> Load(std::string path) {
        co_return JsonConvert::FromJson<T>(co_await LoadObject(path));
    }

    /// Stores `data` under `path`, replacing what was there; when it reaches the medium depends on the
    /// storage's save strategy.
    virtual void Save(const std::string& path, std::span<const uint8_t> data) = 0;
    /// The bytes under `path`, or nothing.
    virtual async::Task<std::optional<Bytes>> Load(const std::string& path) = 0;

    /// Run-time form of `Save<T>`: serializes the JSON document `obj` and saves it under
    /// `path`.
    virtual void SaveObject(const std::string& path, const nlohmann::ordered_json& obj) = 0;
    /// The JSON document under `path`, or JSON null when nothing is there; a deserialization error fails the
    /// task.
    virtual async::Task<nlohmann::ordered_json> LoadObject(const std::string& path) = 0;
};

}  // namespace zelk::core
