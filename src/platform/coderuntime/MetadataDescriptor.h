// Supplementary metadata: a small descriptor of the host interface that a hot-update
// module was built against, one per interface library the host precompiles. The runtime
// checks a descriptor against the host's own interface and answers with a result code;
// a rejection is not an error here (code that relies on the interface fails later).
//
// The descriptor is UTF-8 text, one "key: value" per line after a first line naming the
// format (lines end in "\n" or "\r\n"; at most 4096 bytes):
//
//   zelk-metadata 1
//   assembly: Zelk.Core.dll
//   framework: 1.0.0
//   fingerprint: 3f5a...   (64 lower-case hex digits: SHA-256 over the framework's headers)
//
// The SDK writes these for a game team's build (zelk_add_metadata_descriptor in the
// installed CMake package), so they always describe the framework the modules compiled
// against.
//
// Modes: `Exact` accepts only the host's own version and fingerprint. `Superset` also
// accepts a descriptor of a newer build of the same major version (it describes more than
// the host precompiled); the same version with another fingerprint is still refused.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace coderuntime {

enum class MetadataMode { Exact, Superset };

/// The answer of a descriptor check. Only `Ok` means the descriptor was taken.
enum class MetadataLoadResult {
    Ok,
    /// Not a descriptor: wrong first line, a missing or malformed key, too long.
    BadFormat,
    /// A descriptor of a format version this runtime does not read.
    UnsupportedFormat,
    /// No host interface was set (CodeRuntime::SetHostInterface).
    NoHostInterface,
    /// Another framework version than the mode accepts.
    FrameworkMismatch,
    /// The same framework version with another interface fingerprint.
    FingerprintMismatch,
    /// A descriptor of that assembly name was taken before.
    AlreadyLoaded,
};

const char* ToString(MetadataMode mode);
const char* ToString(MetadataLoadResult result);

/// The framework interface the host was built from.
struct HostInterface {
    /// "1.0.0": digits and dots.
    std::string FrameworkVersion;
    /// 64 lower-case hex digits.
    std::string Fingerprint;
};

/// One descriptor: the assembly name it stands for and the interface it describes.
struct MetadataDescriptor {
    /// The descriptor's assembly file name: "Zelk.Core.dll".
    std::string Assembly;
    /// The framework interface the module side was built against.
    HostInterface Interface;

    /// The descriptor text of this value.
    std::string ToText() const;
    /// Parses descriptor bytes; `result` (when given) says why nothing came back.
    static std::optional<MetadataDescriptor> Parse(std::span<const uint8_t> bytes,
                                                   MetadataLoadResult* result = nullptr);
};

/// Whether a descriptor built against `module` suits a host built from `host` in `mode`.
MetadataLoadResult CheckInterface(const HostInterface& module, const HostInterface& host, MetadataMode mode);

}  // namespace coderuntime
