#include "platform/coderuntime/SignedModule.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "platform/base/Ed25519.h"
#include "platform/coderuntime/CodeRuntimeException.h"

namespace coderuntime {
namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

PkeyPtr PrivateKey(std::span<const uint8_t, 32> privateKey) {
    PkeyPtr pkey(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, privateKey.data(), privateKey.size()),
        &EVP_PKEY_free);
    if (!pkey)
        throw CodeRuntimeException("OpenSSL refused the Ed25519 private key");
    return pkey;
}

}  // namespace

std::span<const uint8_t> VerifySignedModule(std::span<const uint8_t> signedBytes,
                                            std::span<const PublicKey> keys) {
    if (signedBytes.size() <= kSignatureSize) {
        throw SignatureException("Signed module of " + std::to_string(signedBytes.size()) +
                                 " bytes is too short to carry a signature");
    }
    if (keys.empty())
        throw SignatureException("No public key is accepted for signed modules");
    const auto plain = signedBytes.first(signedBytes.size() - kSignatureSize);
    const auto signature = signedBytes.last(kSignatureSize);
    for (const PublicKey& key : keys) {
        if (platformbase::Ed25519::Verify(key, plain, signature))
            return plain;
    }
    throw SignatureException("The module's signature is not valid under any accepted key");
}

std::array<uint8_t, kSignatureSize> SignModule(std::span<const uint8_t> plainBytes,
                                               std::span<const uint8_t, 32> privateKey) {
    PkeyPtr pkey = PrivateKey(privateKey);
    MdCtxPtr ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::array<uint8_t, kSignatureSize> signature{};
    size_t size = signature.size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &size, plainBytes.data(), plainBytes.size()) != 1 ||
        size != signature.size()) {
        throw CodeRuntimeException("Ed25519 signing failed");
    }
    return signature;
}

std::vector<uint8_t> MakeSignedModule(std::span<const uint8_t> plainBytes,
                                      std::span<const uint8_t, 32> privateKey) {
    const auto signature = SignModule(plainBytes, privateKey);
    std::vector<uint8_t> result(plainBytes.begin(), plainBytes.end());
    result.insert(result.end(), signature.begin(), signature.end());
    return result;
}

PublicKey PublicKeyOf(std::span<const uint8_t, 32> privateKey) {
    PkeyPtr pkey = PrivateKey(privateKey);
    PublicKey key{};
    size_t size = key.size();
    if (EVP_PKEY_get_raw_public_key(pkey.get(), key.data(), &size) != 1 || size != key.size()) {
        throw CodeRuntimeException("Cannot derive the Ed25519 public key");
    }
    return key;
}

}  // namespace coderuntime
