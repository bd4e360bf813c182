/*
 * Puts a cipher around the base class's JSON bytes: writing dumps the document before encrypting,
 * and reading decrypts before parsing.
 */
#include "zelk/core/serializers/JsonEncryptSerializer.h"

#include "zelk/core/base/Exception.h"

namespace zelk::core {

JsonEncryptSerializer::JsonEncryptSerializer(std::shared_ptr<IEncryptor> encryptor)
    : _encryptor(std::move(encryptor)) {
    if (!_encryptor)
        throw ArgumentNullException("JsonEncryptSerializer needs an encryptor.");
}

std::vector<uint8_t> JsonEncryptSerializer::Serialize(const nlohmann::ordered_json& value) {
    // The qualified call reaches the base version directly; unqualified, it would pick this
    // override again and recurse without end.
    return _encryptor->Encrypt(JsonSerializer::Serialize(value));
}

nlohmann::ordered_json JsonEncryptSerializer::Deserialize(std::span<const uint8_t> data) {
    return JsonSerializer::Deserialize(_encryptor->Decrypt(data));
}

}  // namespace zelk::core
