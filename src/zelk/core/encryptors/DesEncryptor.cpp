/*
 * Both directions share one routine that sets up the instance's single cipher context afresh on
 * each call, so a call that threw leaves nothing behind for the next.
 */
#include "zelk/core/encryptors/DesEncryptor.h"

#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/StringUtils.h"

namespace zelk::core {
namespace {

std::string RequiredSetting(const char* key) {
    auto value = BuildSettings::Find(key);
    if (!value)
        throw InvalidOperationException(std::string("Build setting \"") + key + "\" is not set.");
    return std::move(*value);
}

}  // namespace

std::string DesEncryptor::DefaultKey() {
    return RequiredSetting("DesKey");
}

std::string DesEncryptor::DefaultIv() {
    return RequiredSetting("DesIv");
}

// Delegates, so the string form gets the same early cipher check.
DesEncryptor::DesEncryptor(std::string_view key, std::string_view iv)
    : DesEncryptor(StringUtils::StringToBytes(key), StringUtils::StringToBytes(iv)) {}

DesEncryptor::DesEncryptor(std::vector<uint8_t> key, std::vector<uint8_t> iv)
    : _des(detail::NewCipherCtx()), _key(std::move(key)), _iv(std::move(iv)) {
    (void)detail::DesCbc();  // fail here, not mid-stream, when the legacy provider is missing
}

std::vector<uint8_t> DesEncryptor::Encrypt(std::span<const uint8_t> data) {
    return Run(data, true);
}

std::vector<uint8_t> DesEncryptor::Decrypt(std::span<const uint8_t> data) {
    return Run(data, false);
}

std::vector<uint8_t> DesEncryptor::Run(std::span<const uint8_t> data, bool encrypt) {
    // Passing the IV again restarts the CBC chain: equal inputs give equal outputs.
    detail::InitCipher(_des.get(), detail::DesCbc(), _key, _iv, encrypt);
    std::vector<uint8_t> out;
    // Decrypting 16 bytes grows the buffer to 24, then cuts it to 8 if the last block is all
    // padding.
    detail::RunCipher(_des.get(), data, out);
    return out;
}

}  // namespace zelk::core
