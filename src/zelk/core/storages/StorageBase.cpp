/*
 * Saves pass through the strategy, which calls back into SaveInternal when it decides to write,
 * while loads skip it and go straight to LoadInternal. The storage shares ownership of the
 * strategy, but the strategy holds only a raw pointer back, set in the constructor and cleared in
 * the destructor.
 */
#include "zelk/core/storages/StorageBase.h"

#include "zelk/core/serializers/JsonSerializer.h"
#include "zelk/core/storages/StorageSaveImmediately.h"

namespace zelk::core {

StorageBase::StorageBase(std::shared_ptr<ISerializer> serializer,
                         std::shared_ptr<IStorageSaveStrategy> storageSaveStrategy)
    : _serializer(serializer ? std::move(serializer) : std::make_shared<JsonSerializer>()),
      _storageSaveStrategy(storageSaveStrategy ? std::move(storageSaveStrategy)
                                               : std::make_shared<StorageSaveImmediately>()) {
    // The derived part is not built yet, so SetStorage may keep this pointer but must not call
    // SaveInternal through it.
    _storageSaveStrategy->SetStorage(this);
}

StorageBase::~StorageBase() {
    // A strategy that outlives its storage must not write into a dead object.
    if (_storageSaveStrategy->Storage() == this)
        _storageSaveStrategy->SetStorage(nullptr);
}

void StorageBase::Save(const std::string& path, std::span<const uint8_t> data) {
    _storageSaveStrategy->Save(path, data);
}

async::Task<std::optional<IStorage::Bytes>> StorageBase::Load(const std::string& path) {
    return LoadInternal(path);
}

void StorageBase::SaveObject(const std::string& path, const nlohmann::ordered_json& obj) {
    Save(path, _serializer->Serialize(obj));
}

async::Task<nlohmann::ordered_json> StorageBase::LoadObject(const std::string& path) {
    const std::optional<Bytes> bytes = co_await Load(path);
    if (!bytes)
        co_return nlohmann::ordered_json();
    co_return _serializer->Deserialize(*bytes);
}

}  // namespace zelk::core
