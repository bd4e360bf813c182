// Ed25519 over raw keys, the one signature scheme of signed manifests and signed code
// modules: key pairs, signing (the content tools) and verification (the device). Public
// keys are the raw 32-byte encoding, a signature the raw 64 bytes (pure Ed25519: no
// pre-hash, no context).
//
//   if (platformbase::Ed25519::VerifyAny(acceptedKeys, message, signature)) ...
//
// A public key is checked before it is used: a non-canonical encoding (y >= p, or the
// sign bit set on a point whose x is 0), a point off the curve and a point of small order
// are refused (OpenSSL takes them, and under a small-order key forged signatures verify).
//
// Thread affinity: stateless, any thread. Errors: a refused key or a malformed signature
// is a verification failure (false), never an exception; only the signing side throws.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace platformbase {

/// A raw 32-byte Ed25519 public key (the point's encoding).
using PublicKey = std::array<uint8_t, 32>;

/// Why a public key is refused.
enum class PublicKeyFault {
    None,          ///< A canonical encoding of a point of large order: usable.
    NonCanonical,  ///< y >= p, or the sign bit set on a point whose x is 0.
    NotOnCurve,    ///< No point of the curve has this y.
    SmallOrder,    ///< One of the 8 points whose order divides 8 (the identity among them).
};

/// A short English description of `fault` ("" for None).
std::string_view Describe(PublicKeyFault fault);

/// Ed25519 signing and verification over raw keys.
class Ed25519 {
public:
    /// A private key and its public key.
    struct KeyPair {
        std::array<uint8_t, 32> privateKey;  ///< The raw 32-byte seed; keep it secret.
        PublicKey publicKey;                 ///< The key that verifies its signatures.
    };

    /// A new key pair from the system's random source; throws std::runtime_error without one.
    static KeyPair Generate();
    /// The public key of a raw private key; throws std::runtime_error when OpenSSL refuses it.
    static PublicKey PublicOf(std::span<const uint8_t, 32> privateKey);
    /// The 64-byte signature of `message`; throws std::runtime_error when signing fails.
    static std::array<uint8_t, 64> Sign(std::span<const uint8_t, 32> privateKey,
                                        std::span<const uint8_t> message);
    /// Whether `key` may verify anything: `PublicKeyFault::None` for a usable key.
    [[nodiscard]] static PublicKeyFault Check(const PublicKey& key);
    /// Whether `signature` is `key`'s signature of `message`. False for a signature that
    /// is not 64 bytes and for a key `Check` refuses.
    [[nodiscard]] static bool Verify(const PublicKey& key, std::span<const uint8_t> message,
                                     std::span<const uint8_t> signature);
    /// True when any of `keys` verifies the signature (key rotation).
    [[nodiscard]] static bool VerifyAny(std::span<const PublicKey> keys, std::span<const uint8_t> message,
                                        std::span<const uint8_t> signature);
};

}  // namespace platformbase
