// `DesEncryptor`: DES in CBC mode with PKCS#7 padding under a fixed 8-byte key and IV.
// The output is the plain cipher text (8 * (n / 8 + 1) bytes for n input bytes) without
// the IV, so both sides must know it. Runs on OpenSSL's legacy provider, loaded on first use.
//
//   DesEncryptor des(DesEncryptor::DefaultKey(), DesEncryptor::DefaultIv());
//   auto plain = des.Decrypt(assemblyBytes);
//
// Thread affinity: one instance keeps one cipher context, so it must not be used by two
// threads at once; separate instances are independent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/core/encryptors/IEncryptor.h"
#include "zelk/core/encryptors/detail/EvpCipher.h"

namespace zelk::core {

class DesEncryptor : public IEncryptor {
public:
    /// The default key and IV (8 printable ASCII characters each) come from the build
    /// settings "DesKey" and "DesIv"; a missing setting throws InvalidOperationException.
    static std::string DefaultKey();
    /// The IV from the build setting "DesIv"; missing, it throws InvalidOperationException.
    static std::string DefaultIv();

    /// Key and IV are the UTF-8 bytes of the strings. Sizes are checked at the first call:
    /// anything but 8 bytes then throws CryptographicException.
    DesEncryptor(std::string_view key, std::string_view iv);
    /// Key and IV as raw bytes, checked like the string form: 8 bytes each, at the first call.
    DesEncryptor(std::vector<uint8_t> key, std::vector<uint8_t> iv);

    std::vector<uint8_t> Encrypt(std::span<const uint8_t> data) override;
    /// Input that is not whole 8-byte blocks or whose padding is wrong (wrong key, damaged
    /// data) throws CryptographicException.
    std::vector<uint8_t> Decrypt(std::span<const uint8_t> data) override;

private:
    std::vector<uint8_t> Run(std::span<const uint8_t> data, bool encrypt);

    detail::CipherCtxPtr _des;
    std::vector<uint8_t> _key;
    std::vector<uint8_t> _iv;
};

}  // namespace zelk::core
