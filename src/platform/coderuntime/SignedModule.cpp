/*
 * Signs and verifies module bytes with Ed25519 over a message that ties their SHA-256 to a module
 * name and a package name. Signing and verification both build that message through
 * ModuleSigningMessage, so the two sides agree byte for byte. Verification cuts off the trailing
 * signature, rebuilds the message and tries the accepted keys in turn. Signing goes through
 * OpenSSL, and MakeSignedModule appends the result to the plain bytes.
 */
#include "platform/coderuntime/SignedModule.h"

#include <openssl/evp.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

constexpr std::string_view kContext = "zelk-code-module-signature-v1";

// Writes the length first, most significant byte first, so adjacent names cannot run together:
// "ab" then "c" differs from "a" then "bc". "Hotfix.dll" has 10 bytes and starts with 00 00 00 0A.
void AppendSized(std::vector<uint8_t>& out, std::string_view text) {
    const auto size = static_cast<uint32_t>(text.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(size >> shift));
    out.insert(out.end(), text.begin(), text.end());
}

std::string Named(const ModuleIdentity& identity) {
    return "module " + identity.Module + " of package " + identity.Package;
}

}  // namespace

std::vector<uint8_t> ModuleSigningMessage(std::span<const uint8_t> plainBytes,
                                          const ModuleIdentity& identity) {
    // AppendSized narrows the size to 32 bits, so a longer name would get a wrong length.
    if (identity.Module.size() > UINT32_MAX || identity.Package.size() > UINT32_MAX)
        throw CodeRuntimeException("A module or package name too long to sign");
    std::vector<uint8_t> message(kContext.begin(), kContext.end());
    // The string_view leaves out the literal's terminator, so the zero byte is added by hand.
    message.push_back(0);
    AppendSized(message, identity.Module);
    AppendSized(message, identity.Package);
    std::array<uint8_t, 32> digest{};
    unsigned int size = 0;
    if (EVP_Digest(plainBytes.data(), plainBytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size()) {
        throw CodeRuntimeException("SHA-256 of the module failed");
    }
    // Only the digest goes in, so the module's size does not change the message length: for
    // "Hotfix.dll" in "DefaultPackage" it is 30 + 14 + 18 + 32 = 94 bytes.
    message.insert(message.end(), digest.begin(), digest.end());
    return message;
}

SignedModuleParts SplitSignedModule(std::span<const uint8_t> signedBytes) {
    // Exactly 64 bytes are refused too, as they would leave an empty module. The test also keeps
    // the subtraction below from wrapping around.
    if (signedBytes.size() <= kSignatureSize) {
        throw SignatureException("Signed module of " + std::to_string(signedBytes.size()) +
                                 " bytes is too short to carry a signature");
    }
    return {signedBytes.first(signedBytes.size() - kSignatureSize), signedBytes.last<kSignatureSize>()};
}

void VerifyModuleSignature(std::span<const uint8_t> plain, std::span<const uint8_t, kSignatureSize> signature,
                           const ModuleIdentity& identity, std::span<const PublicKey> keys) {
    if (keys.empty())
        throw SignatureException("No public key is accepted for signed modules (" + Named(identity) + ")");
    // The message does not depend on the key, so one copy serves the whole loop.
    const std::vector<uint8_t> message = ModuleSigningMessage(plain, identity);
    for (const PublicKey& key : keys) {
        if (platformbase::Ed25519::Verify(key, message, signature))
            return;
    }
    throw SignatureException("The signature of " + Named(identity) +
                             " is not valid under any accepted key (changed, or signed for another module "
                             "or package)");
}

std::span<const uint8_t> VerifySignedModule(std::span<const uint8_t> signedBytes,
                                            const ModuleIdentity& identity, std::span<const PublicKey> keys) {
    const SignedModuleParts parts = SplitSignedModule(signedBytes);
    VerifyModuleSignature(parts.Plain, parts.Signature, identity, keys);
    return parts.Plain;
}

std::array<uint8_t, kSignatureSize> SignModule(std::span<const uint8_t> plainBytes,
                                               const ModuleIdentity& identity,
                                               std::span<const uint8_t, 32> privateKey) {
    const std::vector<uint8_t> message = ModuleSigningMessage(plainBytes, identity);
    PkeyPtr pkey = PrivateKey(privateKey);
    MdCtxPtr ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::array<uint8_t, kSignatureSize> signature{};
    size_t size = signature.size();
    // Ed25519 signs the whole message in one call and takes no separate digest, hence the null
    // digest type. A null context stops the chain before it is used.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &size, message.data(), message.size()) != 1 ||
        size != signature.size()) {
        throw CodeRuntimeException("Ed25519 signing failed");
    }
    return signature;
}

std::vector<uint8_t> MakeSignedModule(std::span<const uint8_t> plainBytes, const ModuleIdentity& identity,
                                      std::span<const uint8_t, 32> privateKey) {
    const auto signature = SignModule(plainBytes, identity, privateKey);
    // Plain bytes first, signature last: the order that SplitSignedModule cuts apart.
    std::vector<uint8_t> result(plainBytes.begin(), plainBytes.end());
    result.insert(result.end(), signature.begin(), signature.end());
    return result;
}

PublicKey PublicKeyOf(std::span<const uint8_t, 32> privateKey) {
    PkeyPtr pkey = PrivateKey(privateKey);
    PublicKey key{};
    size_t size = key.size();
    // `size` goes in as the buffer's capacity and comes back as the length written.
    if (EVP_PKEY_get_raw_public_key(pkey.get(), key.data(), &size) != 1 || size != key.size()) {
        throw CodeRuntimeException("Cannot derive the Ed25519 public key");
    }
    return key;
}

}  // namespace coderuntime
