// Signed module bytes: the plain shared-library bytes immediately followed by a 64-byte
// Ed25519 signature over exactly those bytes (pure Ed25519: no pre-hash, no context).
// The content build step signs; the runtime verifies before a single byte is opened.
//
//   std::span<const uint8_t> plain = coderuntime::VerifySignedModule(bytes, acceptedKeys);
//
// Several keys may be accepted at once (key rotation): the signature is good when any of
// them verifies it. Thread safety: stateless, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/Ed25519.h"

namespace coderuntime {

/// A raw 32-byte Ed25519 public key (checked by `platformbase::Ed25519::Verify`: a
/// non-canonical or small-order key verifies nothing).
using PublicKey = platformbase::PublicKey;

inline constexpr std::size_t kSignatureSize = 64;

/// The plain bytes (a view into `signedBytes`, without the signature) when one of `keys`
/// verifies the trailing signature. Throws SignatureException when the bytes are shorter
/// than a signature, when `keys` is empty, or when no key verifies them.
std::span<const uint8_t> VerifySignedModule(std::span<const uint8_t> signedBytes,
                                            std::span<const PublicKey> keys);

/// The signature of `plainBytes` under a raw 32-byte Ed25519 private key (the content
/// build step and the tests sign with it). Throws CodeRuntimeException when OpenSSL
/// refuses the key.
std::array<uint8_t, kSignatureSize> SignModule(std::span<const uint8_t> plainBytes,
                                               std::span<const uint8_t, 32> privateKey);

/// `plainBytes` followed by their signature.
std::vector<uint8_t> MakeSignedModule(std::span<const uint8_t> plainBytes,
                                      std::span<const uint8_t, 32> privateKey);

/// The public key of a raw 32-byte Ed25519 private key.
PublicKey PublicKeyOf(std::span<const uint8_t, 32> privateKey);

}  // namespace coderuntime
