// Hashing and signatures of the asset package system: a streaming SHA-256 (files are
// hashed as their bytes arrive, never read twice) and Ed25519 over manifests. Public keys
// are raw 32-byte keys; a signature is the raw 64 bytes (pure Ed25519, no pre-hash).
//
//   assetpkg::Sha256 hash;
//   hash.Update(chunk);                      // as often as bytes arrive
//   std::string hex = hash.FinalHex();       // 64 lower-case hex digits
//   bool ok = assetpkg::Ed25519::VerifyAny(acceptedKeys, manifestBytes, signature);
//
// Thread safety: one `Sha256` belongs to one thread at a time; the static members may be
// called from any thread. Errors: OpenSSL failures throw std::runtime_error; a malformed
// key or signature is a verification failure (false), never an exception.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace assetpkg {

using PublicKey = std::array<uint8_t, 32>;

/// A SHA-256 digest fed piece by piece. Not copyable; movable.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    /// Takes over `other`'s state; `other` may then only be destroyed or assigned to.
    Sha256(Sha256&& other) noexcept;
    /// Swaps the two states.
    Sha256& operator=(Sha256&& other) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    /// Feeds the next bytes of the message; empty input changes nothing.
    void Update(std::span<const uint8_t> bytes);
    /// The same for the bytes of a string, as they are (no encoding applied).
    void Update(std::string_view bytes);
    /// The digest as lower-case hex; the object starts over afterwards.
    std::string FinalHex();
    /// Drops what was fed and starts a new digest.
    void Reset();
    /// `bytes` as lower-case hex, two digits a byte.
    static std::string Hex(std::span<const uint8_t> bytes);
    /// The hex digest of a whole file; nullopt when it cannot be read.
    static std::optional<std::string> OfFile(const std::filesystem::path& file);

private:
    void* _ctx = nullptr;  // EVP_MD_CTX
};

/// Ed25519 signing and verification over raw keys (the manifest signature).
class Ed25519 {
public:
    /// A private key and its public key.
    struct KeyPair {
        std::array<uint8_t, 32> privateKey;  ///< The raw 32-byte seed; keep it secret.
        PublicKey publicKey;                 ///< The key that verifies its signatures.
    };

    /// A new key pair from the system's random source; throws std::runtime_error without one.
    static KeyPair Generate();
    /// The public key of a raw private key.
    static PublicKey PublicOf(std::span<const uint8_t, 32> privateKey);
    /// The 64-byte signature of `message`; throws std::runtime_error when signing fails.
    static std::array<uint8_t, 64> Sign(std::span<const uint8_t, 32> privateKey,
                                        std::span<const uint8_t> message);
    /// Whether `signature` is `key`'s signature of `message`; false, never an exception,
    /// for a signature that is not 64 bytes or a malformed key.
    static bool Verify(const PublicKey& key, std::span<const uint8_t> message,
                       std::span<const uint8_t> signature);
    /// True when any of `keys` verifies the signature (key rotation).
    static bool VerifyAny(std::span<const PublicKey> keys, std::span<const uint8_t> message,
                          std::span<const uint8_t> signature);
};

/// Standard Base64 with padding.
std::string Base64Encode(std::span<const uint8_t> bytes);
/// Nullopt for text that is not canonical standard Base64.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);
/// A comma-separated list of Base64 raw 32-byte keys; entries that are empty after
/// trimming are skipped. Nullopt when any entry is not such a key.
std::optional<std::vector<PublicKey>> ParsePublicKeys(std::string_view list);

}  // namespace assetpkg
