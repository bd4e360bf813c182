// The one reader of the build setting "ContentPublicKeys": a comma-separated list of
// standard Base64 (padded) raw 32-byte Ed25519 public keys, every one of them accepted
// (key rotation). Manifests and code modules take their keys from it alike.
//
//   platformbase::PublicKeyList list = platformbase::ParsePublicKeyList(text);
//   if (!list.Ok()) Log(list.Error);   // names the refused entry
//
// White space (spaces, tabs, line ends) around an entry is ignored and empty entries are
// skipped, so the key file `zelk-pack keygen` writes (one key and a line end) and a
// trailing comma read as they look. Every entry must be a usable key
// (`Ed25519::Check`); one bad entry refuses the whole list.
//
// Thread affinity: stateless, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Ed25519.h"

namespace platformbase {

/// Why an entry of a key list is refused.
enum class KeyListFault {
    None,          ///< Every entry is a usable key.
    NotBase64,     ///< The entry is not canonical standard Base64.
    WrongLength,   ///< The entry decodes to other than 32 bytes.
    RefusedPoint,  ///< 32 bytes, but `Ed25519::Check` refuses them (`PointFault` says why).
};

/// A parsed key list, or the first entry that refused it.
struct PublicKeyList {
    std::vector<PublicKey> Keys;                       ///< The keys in list order; empty on a fault.
    KeyListFault Fault = KeyListFault::None;           ///< Why the list was refused.
    PublicKeyFault PointFault = PublicKeyFault::None;  ///< For `RefusedPoint`, the key's fault.
    std::size_t Entry = 0;  ///< The refused entry's number, counting non-empty entries from 1.
    /// "entry 2 (\"AAAA\"): not standard Base64"; "" when the list is good.
    std::string Error;

    /// True when no entry was refused (an empty list is good and holds no key).
    [[nodiscard]] bool Ok() const noexcept { return Fault == KeyListFault::None; }
};

/// Reads a "ContentPublicKeys" list (see the top of this file).
[[nodiscard]] PublicKeyList ParsePublicKeyList(std::string_view text);

}  // namespace platformbase
