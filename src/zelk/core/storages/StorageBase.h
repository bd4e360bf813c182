// `StorageBase`: the common half of every storage: a serializer (default `JsonSerializer`)
// and a save strategy (default `StorageSaveImmediately`). Subclasses implement the raw
// `SaveInternal`/`LoadInternal`; the strategies call `SaveInternal`.
//
// One thread at a time; with `StorageSaveInterval` it must be the thread that ticks the
// strategy's timer.
#pragma once

#include <memory>

#include "zelk/core/serializers/ISerializer.h"
#include "zelk/core/storages/IStorage.h"
#include "zelk/core/storages/IStorageSaveStrategy.h"

namespace zelk::core {

class StorageBase : public IStorage {
public:
    /// Null arguments take the defaults. The strategy's `Storage` becomes this storage
    /// (giving one strategy to a second storage re-targets it).
    StorageBase(std::shared_ptr<ISerializer> serializer,
                std::shared_ptr<IStorageSaveStrategy> storageSaveStrategy);
    ~StorageBase() override;
    StorageBase(const StorageBase&) = delete;
    StorageBase& operator=(const StorageBase&) = delete;

    /// The typed form `Load<T>(path)`.
    using IStorage::Load;
    /// The typed form `Save(path, obj)`.
    using IStorage::Save;

    /// Passes the bytes to the save strategy.
    void Save(const std::string& path, std::span<const uint8_t> data) override;
    /// The stored bytes under `path` via `LoadInternal`, or nullopt; bytes a strategy still holds are not
    /// seen.
    async::Task<std::optional<Bytes>> Load(const std::string& path) override;
    /// Serializes `obj` with this storage's serializer and saves the bytes through the strategy.
    void SaveObject(const std::string& path, const nlohmann::ordered_json& obj) override;
    /// The bytes under `path` read by the serializer; JSON null when nothing is stored.
    async::Task<nlohmann::ordered_json> LoadObject(const std::string& path) override;

    /// Writes now, bypassing the strategy.
    virtual void SaveInternal(const std::string& path, std::span<const uint8_t> data) = 0;
    /// Reads the medium: the bytes under `path`, or nullopt when nothing is there.
    virtual async::Task<std::optional<Bytes>> LoadInternal(const std::string& path) = 0;

    /// The serializer of the object forms; never null.
    const std::shared_ptr<ISerializer>& Serializer() const { return _serializer; }
    /// The save strategy; never null.
    const std::shared_ptr<IStorageSaveStrategy>& SaveStrategy() const { return _storageSaveStrategy; }

protected:
    /// The serializer (never null after construction).
    std::shared_ptr<ISerializer> _serializer;
    /// The save strategy (never null after construction).
    std::shared_ptr<IStorageSaveStrategy> _storageSaveStrategy;
};

}  // namespace zelk::core
