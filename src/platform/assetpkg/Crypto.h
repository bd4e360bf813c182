// Hashing of the asset package system: a streaming SHA-256 (files are hashed as their
// bytes arrive, never read twice). Manifests are signed with Ed25519 over raw keys
// (`platformbase::Ed25519`, named here `assetpkg::Ed25519`); the accepted keys come from
// `platformbase::ParsePublicKeyList`.
//
//   assetpkg::Sha256 hash;
//   hash.Update(chunk);                      // as often as bytes arrive
//   std::string hex = hash.FinalHex();       // 64 lower-case hex digits
//   bool ok = assetpkg::Ed25519::VerifyAny(acceptedKeys, manifestBytes, signature);
//
// Thread affinity: one `Sha256` belongs to one thread at a time; the static members may be
// called from any thread. Errors: OpenSSL failures throw std::runtime_error.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Base64.h"
#include "platform/base/Ed25519.h"

namespace assetpkg {

// The signature side lives in platform/base, shared with the code runtime; these names
// stay for the package system's callers.
using PublicKey = platformbase::PublicKey;
using Ed25519 = platformbase::Ed25519;
using platformbase::Base64Decode;
using platformbase::Base64Encode;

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

}  // namespace assetpkg
