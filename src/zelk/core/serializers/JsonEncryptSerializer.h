// `JsonEncryptSerializer`: `JsonSerializer` whose bytes are enciphered by an `IEncryptor`:
// the stored form is `Encrypt(json utf-8)` with no header or length field. The encryptor
// may be shared with other users; the serializer is as thread-safe as the encryptor
// (`DesEncryptor`: one thread at a time).
#pragma once

#include <memory>

#include "zelk/core/encryptors/IEncryptor.h"
#include "zelk/core/serializers/JsonSerializer.h"

namespace zelk::core {

class JsonEncryptSerializer : public JsonSerializer {
public:
    /// A null encryptor throws ArgumentNullException.
    explicit JsonEncryptSerializer(std::shared_ptr<IEncryptor> encryptor);

    using JsonSerializer::Deserialize;
    using JsonSerializer::Serialize;

    std::vector<uint8_t> Serialize(const nlohmann::ordered_json& value) override;
    /// Wrong key or damaged data throws CryptographicException before any JSON is read.
    nlohmann::ordered_json Deserialize(std::span<const uint8_t> data) override;

private:
    std::shared_ptr<IEncryptor> _encryptor;
};

}  // namespace zelk::core
