/*
 * Mirrors an in-memory string map to one JSON document. Init fills the map through ToMap and sets
 * the flag that Data() checks. Reads go through Find; setters turn the value into text and go
 * through Store, which validates it, changes the map and saves everything. Because Find, Store and
 * both deletes reach the map through Data(), they throw until an Init has succeeded.
 */
#include "zelk/core/storages/KvStorage.h"

#include "zelk/core/base/Exception.h"
#include "zelk/core/helpers/StringConverter.h"
#include "zelk/core/helpers/detail/Utf8.h"
#include "zelk/core/storages/FileStorage.h"
#include "zelk/core/utils/StringUtils.h"
#include "zelk/core/utils/detail/GeneralNumber.h"

namespace zelk::core {
namespace {

KvStorage::Map ToMap(const nlohmann::ordered_json& doc) {
    KvStorage::Map map;
    // LoadObject gives null when nothing is stored, so a first start yields an empty map, not an
    // error.
    if (doc.is_null())
        return map;
    if (!doc.is_object())
        throw FormatException("The key-value document is not a JSON object.");
    for (const auto& [key, value] : doc.items()) {
        // Numbers must be quoted: {"level":"12"} loads, {"level":12} throws.
        if (!value.is_string())
            throw FormatException("The key-value document holds a non-string value at '" + key + "'.");
        map.emplace(key, value.get<std::string>());
    }
    return map;
}

// The document is JSON, which carries only Unicode text: anything else is refused before it
// reaches the map, where it would make every later save fail.
void RequireUtf8(const std::string& key, const std::string& value) {
    constexpr const char* kPrefix = "KvStorage keeps only UTF-8 text: ";
    if (!detail::IsValidUtf8(key)) {
        const std::string shown =
            StringUtils::BytesToString(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
        throw ArgumentException(kPrefix + ("the key '" + shown + "' is not valid UTF-8."));
    }
    if (!detail::IsValidUtf8(value)) {
        throw ArgumentException(kPrefix + ("the value for '" + key + "' is not valid UTF-8."));
    }
}

}  // namespace

KvStorage::KvStorage(std::string storageFilePath, std::shared_ptr<IStorage> storage)
    : _storageFilePath(std::move(storageFilePath)),
      _storage(storage ? std::move(storage) : std::make_shared<FileStorage>(nullptr, nullptr, nullptr)) {}

async::Task<bool> KvStorage::Init() {
    // Reset before the await, so accessors throw while a reload is pending or after it has failed.
    _initialized = false;
    _data.clear();  // a failed load leaves no map behind
    _data = ToMap(co_await _storage->LoadObject(_storageFilePath));
    _initialized = true;
    co_return true;
}

const KvStorage::Map& KvStorage::Data() const {
    if (!_initialized)
        throw InvalidOperationException("KvStorage is not initialized: await Init() first.");
    return _data;
}

KvStorage::Map& KvStorage::Data() {
    // Reuses the const overload's check; casting const away is valid because this object is not
    // const here.
    return const_cast<Map&>(static_cast<const KvStorage*>(this)->Data());
}

// The pointer leads into the map's own storage, so use it before any insert or erase, which may
// move entries.
const std::string* KvStorage::Find(const std::string& key) const {
    const Map& data = Data();
    const auto it = data.find(key);
    return it == data.end() ? nullptr : &it->second;
}

int KvStorage::GetInt(const std::string& key, int defaultValue) const {
    const std::string* text = Find(key);
    return text ? StringConverter::ConvertTo<int>(*text) : defaultValue;
}

double KvStorage::GetDouble(const std::string& key, double defaultValue) const {
    const std::string* text = Find(key);
    return text ? StringConverter::ConvertTo<double>(*text) : defaultValue;
}

std::string KvStorage::GetString(const std::string& key, const std::string& defaultValue) const {
    const std::string* text = Find(key);
    return text ? *text : defaultValue;
}

void KvStorage::SetInt(const std::string& key, int value) {
    Store(key, std::to_string(value));
}

void KvStorage::SetDouble(const std::string& key, double value) {
    Store(key, detail::FormatGeneral(value));
}

void KvStorage::SetString(const std::string& key, std::string value) {
    Store(key, std::move(value));
}

void KvStorage::DeleteKey(const std::string& key) {
    if (Data().erase(key) != 0)
        SaveAll();
}

void KvStorage::DeleteAllKey() {
    Data().clear();
    SaveAll();
}

bool KvStorage::HasKey(const std::string& key) const {
    return Find(key) != nullptr;
}

void KvStorage::Store(const std::string& key, std::string text) {
    // Must precede the assignment: operator[] would already have inserted the key when the check
    // threw.
    RequireUtf8(key, text);
    Data()[key] = std::move(text);
    SaveAll();
}

// The map has already changed when this runs, so if Save throws, memory keeps the change although
// the document may not.
void KvStorage::SaveAll() {
    _storage->Save(_storageFilePath, _data);
}

}  // namespace zelk::core
