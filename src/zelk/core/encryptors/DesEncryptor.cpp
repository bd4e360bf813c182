#include "zelk/core/encryptors/DesEncryptor.h"

#include <openssl/evp.h>

#include <algorithm>
#include <exception>
#include <thread>

#include "zelk/core/base/BuildSettings.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/encryptors/CryptographicException.h"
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

// CBC deciphering needs only the cipher text: each block is deciphered and combined with
// the block before it. So a large input is deciphered in parts side by side, each part
// starting from the last cipher block before it (the first from the IV) and only the last
// one checking the padding: the same bytes and errors as one pass, in a fraction of the
// time (the hot-update modules are deciphered at every launch).
std::vector<uint8_t> DesEncryptor::Decrypt(std::span<const uint8_t> data) {
    constexpr size_t kBlock = 8;
    constexpr size_t kSplitFrom = size_t{64} << 10;
    constexpr size_t kMaxParts = 4;
    const size_t parts = std::min<size_t>(kMaxParts, std::max(1u, std::thread::hardware_concurrency()));
    if (data.size() < kSplitFrom || data.size() % kBlock != 0 || parts < 2)
        return Run(data, false);
    const size_t share = (data.size() / kBlock + parts - 1) / parts * kBlock;
    std::vector<uint8_t> out(data.size());
    std::vector<uint8_t> tail;  // the last part, its padding removed
    std::vector<std::exception_ptr> errors(parts);
    const auto decipher = [&](size_t k) {
        try {
            const size_t from = k * share;
            const size_t to = std::min(data.size(), from + share);
            const auto input = data.subspan(from, to - from);
            auto ctx = detail::NewCipherCtx();
            const std::span<const uint8_t> iv =
                k == 0 ? std::span<const uint8_t>(_iv) : data.subspan(from - kBlock, kBlock);
            detail::InitCipher(ctx.get(), detail::DesCbc(), _key, iv, false);
            if (k + 1 == parts) {
                detail::RunCipher(ctx.get(), input, tail);
                return;
            }
            int written = 0;
            if (EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
                EVP_CipherUpdate(ctx.get(), out.data() + from, &written, input.data(),
                                 static_cast<int>(input.size())) != 1 ||
                static_cast<size_t>(written) != input.size()) {
                throw CryptographicException("Cipher update failed.");
            }
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> workers;  // joined before the parts are read
        for (size_t k = 1; k < parts; ++k)
            workers.emplace_back(decipher, k);
        decipher(0);
    }
    for (const auto& error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
    const size_t lastFrom = (parts - 1) * share;
    std::copy(tail.begin(), tail.end(), out.begin() + static_cast<std::ptrdiff_t>(lastFrom));
    out.resize(lastFrom + tail.size());
    return out;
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
