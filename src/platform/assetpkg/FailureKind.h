// `FailureKind`: why a package operation, a download or an asset load failed, as a value
// callers switch on. The text that travels beside it is for logs and support; nobody
// decides anything by matching that text. The launch picks the panel a player sees from
// the kind (a failure of the network itself, a server that refused, content that could not
// be verified, not enough storage, ...).
//
// Thread affinity: plain values; any thread.
#pragma once

#include <string_view>

namespace assetpkg {

/// The kind of a failure; `None` on success.
enum class FailureKind : int {
    None = 0,          ///< Nothing failed.
    Cancelled,         ///< The operation was cancelled by its owner.
    Network,           ///< No usable answer: refused or cut connection, name lookup, TLS, time-out.
    HttpStatus,        ///< The server answered with an HTTP error status (4xx, 5xx).
    Stalled,           ///< No byte arrived for the transfer's time-out.
    TooSlow,           ///< Fewer bytes than the minimum rate over its window.
    TooLong,           ///< More bytes than declared or allowed.
    HashMismatch,      ///< Bytes (downloaded or cached) that do not match their SHA-256.
    DiskFull,          ///< A write failed for lack of space or quota.
    DiskError,         ///< Another local file failure (unwritable folder, I/O error, a link refused).
    Activation,        ///< The version could not be made active.
    BadManifest,       ///< A version, manifest or signature that does not parse or names another package or
                       ///< version.
    RefusedSignature,  ///< No accepted public key verifies the manifest's signature.
    Rollback,          ///< A manifest whose sequence is below the active version's.
    Expired,           ///< A manifest whose expiry time has passed.
    NotFound,          ///< An asset or bundle the active version does not have.
    BadBundle,         ///< A bundle archive or one of its entries that cannot be read (format, CRC, size).
    NotInitialized,    ///< The package has no usable version or its initialization failed.
};

/// A short stable name of `kind` ("network", "hash-mismatch", ...), for logs and support codes.
constexpr std::string_view FailureKindName(FailureKind kind) noexcept {
    switch (kind) {
        case FailureKind::None:
            return "none";
        case FailureKind::Cancelled:
            return "cancelled";
        case FailureKind::Network:
            return "network";
        case FailureKind::HttpStatus:
            return "http-status";
        case FailureKind::Stalled:
            return "stalled";
        case FailureKind::TooSlow:
            return "too-slow";
        case FailureKind::TooLong:
            return "too-long";
        case FailureKind::HashMismatch:
            return "hash-mismatch";
        case FailureKind::DiskFull:
            return "disk-full";
        case FailureKind::DiskError:
            return "disk-error";
        case FailureKind::Activation:
            return "activation";
        case FailureKind::BadManifest:
            return "bad-manifest";
        case FailureKind::RefusedSignature:
            return "refused-signature";
        case FailureKind::Rollback:
            return "rollback";
        case FailureKind::Expired:
            return "expired";
        case FailureKind::NotFound:
            return "not-found";
        case FailureKind::BadBundle:
            return "bad-bundle";
        case FailureKind::NotInitialized:
            return "not-initialized";
    }
    return "unknown";
}

}  // namespace assetpkg
