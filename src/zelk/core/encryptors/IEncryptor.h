// `IEncryptor`: a reversible byte cipher with a fixed key, as used by the encrypting JSON
// serializer and the hot-update code loader. A byte array passes as a span; an empty one
// is empty input.
//
// Implementations say which threads may share an instance; `DesEncryptor` may not be shared.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zelk::core {

class IEncryptor {
public:
    virtual ~IEncryptor() = default;

    /// The cipher text of all of `data`.
    virtual std::vector<uint8_t> Encrypt(std::span<const uint8_t> data) = 0;
    /// The plain bytes of `data`; damaged input or a wrong key throws CryptographicException.
    virtual std::vector<uint8_t> Decrypt(std::span<const uint8_t> data) = 0;
};

}  // namespace zelk::core
