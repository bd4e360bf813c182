// Signed module bytes: the plain shared-library bytes immediately followed by a 64-byte
// Ed25519 signature (pure Ed25519) over the module's signing message:
//
//   "zelk-code-module-signature-v1" 0x00
//   u32 big-endian length, the module's name     (as the content lists it: "Hotfix.dll")
//   u32 big-endian length, the package's name    ("DefaultPackage")
//   the 32-byte SHA-256 of the plain bytes
//
// The signature so binds a module to its name and its package: a signed module cannot
// stand in for another module, nor for the same name in another package. It does not bind
// the content version on purpose: an unchanged module keeps its bytes and signature from
// one release to the next, so a delta update never downloads it again; that an older
// release's module is not spliced into a newer one is the cache's check against the
// active manifest. The content build step signs; the runtime verifies before a single
// byte is opened.
//
//   std::span<const uint8_t> plain =
//       coderuntime::VerifySignedModule(bytes, {"Hotfix.dll", "DefaultPackage"}, acceptedKeys);
//
// Several keys may be accepted at once (key rotation): the signature is good when any of
// them verifies it. Thread affinity: stateless, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/Ed25519.h"

namespace coderuntime {

/// A raw 32-byte Ed25519 public key (checked by `platformbase::Ed25519::Verify`: a
/// non-canonical or small-order key verifies nothing).
using PublicKey = platformbase::PublicKey;

inline constexpr std::size_t kSignatureSize = 64;

/// What a module's signature binds besides its bytes (see above).
struct ModuleIdentity {
    std::string Module;   ///< The module's name as the content lists it: "Hotfix.dll".
    std::string Package;  ///< The name of the package that carries it: "DefaultPackage".
};

/// The message a module's signature covers: the context text, the identity and the
/// SHA-256 of `plainBytes` (the layout above).
std::vector<uint8_t> ModuleSigningMessage(std::span<const uint8_t> plainBytes,
                                          const ModuleIdentity& identity);

/// Signed module bytes cut in two: views into the signed bytes.
struct SignedModuleParts {
    std::span<const uint8_t> Plain;                      ///< The library bytes.
    std::span<const uint8_t, kSignatureSize> Signature;  ///< The trailing signature.
};

/// The two parts of `signedBytes`. Throws SignatureException when the bytes are not longer
/// than a signature.
SignedModuleParts SplitSignedModule(std::span<const uint8_t> signedBytes);

/// Returns when one of `keys` verifies `signature` over the signing message of `plain` as
/// `identity`. Throws SignatureException when `keys` is empty or no key verifies it (the
/// text names the module and the package). The loader calls it over the sealed copy of
/// the bytes that it then opens, never over a copy that could still change.
void VerifyModuleSignature(std::span<const uint8_t> plain, std::span<const uint8_t, kSignatureSize> signature,
                           const ModuleIdentity& identity, std::span<const PublicKey> keys);

/// The plain bytes (a view into `signedBytes`, without the signature) when one of `keys`
/// verifies the trailing signature as `identity` (SplitSignedModule, then
/// VerifyModuleSignature).
std::span<const uint8_t> VerifySignedModule(std::span<const uint8_t> signedBytes,
                                            const ModuleIdentity& identity, std::span<const PublicKey> keys);

/// The signature of `plainBytes` as `identity` under a raw 32-byte Ed25519 private key
/// (the content build step and the tests sign with it). Throws CodeRuntimeException when
/// OpenSSL refuses the key.
std::array<uint8_t, kSignatureSize> SignModule(std::span<const uint8_t> plainBytes,
                                               const ModuleIdentity& identity,
                                               std::span<const uint8_t, 32> privateKey);

/// `plainBytes` followed by their signature as `identity`.
std::vector<uint8_t> MakeSignedModule(std::span<const uint8_t> plainBytes, const ModuleIdentity& identity,
                                      std::span<const uint8_t, 32> privateKey);

/// The public key of a raw 32-byte Ed25519 private key.
PublicKey PublicKeyOf(std::span<const uint8_t, 32> privateKey);

}  // namespace coderuntime
