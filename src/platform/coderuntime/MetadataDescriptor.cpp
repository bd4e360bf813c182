/*
 * Reads, writes and compares small text descriptors of a framework interface. Parse turns bytes
 * into a descriptor or a result code, and ToText writes the same format back. CheckInterface
 * compares two interfaces by version numbers first and looks at the fingerprints only when the
 * versions are equal. Rejections are returned as codes, and no state is kept between calls.
 */
#include "platform/coderuntime/MetadataDescriptor.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

namespace coderuntime {
namespace {

constexpr std::string_view kFormatLine = "zelk-metadata 1";
constexpr std::string_view kFormatPrefix = "zelk-metadata ";
constexpr size_t kMaxSize = 4096;

// Compares as numbers, not text: "1.10.0" gives {1, 10, 0}, which sorts above {1, 9, 0}. An empty
// piece, a sign, a stray character or a value beyond 32 bits gives nullopt, so a returned vector
// has at least one element.
std::optional<std::vector<uint32_t>> VersionParts(std::string_view version) {
    std::vector<uint32_t> parts;
    size_t start = 0;
    while (true) {
        // Without a further dot, `find` gives npos and the minimum turns it into the text's size,
        // which marks the last piece. For "1." the second piece starts at 2, is empty, and the
        // version is refused.
        const size_t dot = std::min(version.find('.', start), version.size());
        const std::string_view piece = version.substr(start, dot - start);
        uint32_t value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // `from_chars` stops at the first non-digit without an error, so "1a" reads as 1;
        // comparing `end` with the end of the piece catches that.
        if (piece.empty() || error != std::errc{} || end != piece.data() + piece.size())
            return std::nullopt;
        parts.push_back(value);
        if (dot == version.size())
            return parts;
        start = dot + 1;
    }
}

bool IsFingerprint(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<MetadataDescriptor> Fail(MetadataLoadResult* result, MetadataLoadResult code) {
    if (result)
        *result = code;
    return std::nullopt;
}

}  // namespace

const char* ToString(MetadataMode mode) {
    return mode == MetadataMode::Exact ? "Exact" : "Superset";
}

const char* ToString(MetadataLoadResult result) {
    switch (result) {
        case MetadataLoadResult::Ok:
            return "Ok";
        case MetadataLoadResult::BadFormat:
            return "BadFormat";
        case MetadataLoadResult::UnsupportedFormat:
            return "UnsupportedFormat";
        case MetadataLoadResult::NoHostInterface:
            return "NoHostInterface";
        case MetadataLoadResult::FrameworkMismatch:
            return "FrameworkMismatch";
        case MetadataLoadResult::FingerprintMismatch:
            return "FingerprintMismatch";
        case MetadataLoadResult::AlreadyLoaded:
            return "AlreadyLoaded";
    }
    return "Unknown";
}

// The key order here is only for readers, since Parse looks values up by key.
std::string MetadataDescriptor::ToText() const {
    return std::string(kFormatLine) + "\nassembly: " + Assembly +
           "\nframework: " + Interface.FrameworkVersion + "\nfingerprint: " + Interface.Fingerprint + "\n";
}

std::optional<MetadataDescriptor> MetadataDescriptor::Parse(std::span<const uint8_t> bytes,
                                                            MetadataLoadResult* result) {
    if (bytes.size() > kMaxSize)
        return Fail(result, MetadataLoadResult::BadFormat);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // These lines and the map entries cut from them are views into `bytes`; the descriptor copies
    // its fields and may outlive the input.
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty() || !lines[0].starts_with(kFormatPrefix))
        return Fail(result, MetadataLoadResult::BadFormat);
    // The right prefix with another version, such as "zelk-metadata 2", is told apart from text
    // that is no descriptor at all.
    if (lines[0] != kFormatLine)
        return Fail(result, MetadataLoadResult::UnsupportedFormat);

    std::map<std::string_view, std::string_view> values;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        // The first ": " splits the line, so a value may itself contain one, while
        // "framework:1.0.0" is refused.
        const size_t colon = lines[i].find(": ");
        if (colon == std::string_view::npos)
            return Fail(result, MetadataLoadResult::BadFormat);
        // `emplace` leaves an existing key alone and reports it, so a repeated key is refused.
        // Unknown keys are accepted and ignored.
        if (!values.emplace(lines[i].substr(0, colon), lines[i].substr(colon + 2)).second) {
            return Fail(result, MetadataLoadResult::BadFormat);
        }
    }
    MetadataDescriptor descriptor;
    // For a missing key `operator[]` yields an empty view, which the check below refuses just like
    // an empty value.
    descriptor.Assembly = std::string(values["assembly"]);
    descriptor.Interface.FrameworkVersion = std::string(values["framework"]);
    descriptor.Interface.Fingerprint = std::string(values["fingerprint"]);
    if (descriptor.Assembly.empty() || !VersionParts(descriptor.Interface.FrameworkVersion) ||
        !IsFingerprint(descriptor.Interface.Fingerprint)) {
        return Fail(result, MetadataLoadResult::BadFormat);
    }
    if (result)
        *result = MetadataLoadResult::Ok;
    return descriptor;
}

MetadataLoadResult CheckInterface(const HostInterface& module, const HostInterface& host, MetadataMode mode) {
    const auto moduleVersion = VersionParts(module.FrameworkVersion);
    const auto hostVersion = VersionParts(host.FrameworkVersion);
    if (!moduleVersion || !hostVersion)
        return MetadataLoadResult::FrameworkMismatch;
    // Parts are compared one by one, so "1.0" equals "1.00" but not "1.0.0", where the longer one
    // counts as newer.
    if (*moduleVersion == *hostVersion) {
        return module.Fingerprint == host.Fingerprint ? MetadataLoadResult::Ok
                                                      : MetadataLoadResult::FingerprintMismatch;
    }
    // With host 1.2.0 in Superset mode, 1.10.0 is accepted without comparing fingerprints, while
    // 1.1.9 and 2.0.0 are mismatches.
    const bool newerOfSameMajor =
        moduleVersion->front() == hostVersion->front() && *moduleVersion > *hostVersion;
    return mode == MetadataMode::Superset && newerOfSameMajor ? MetadataLoadResult::Ok
                                                              : MetadataLoadResult::FrameworkMismatch;
}

}  // namespace coderuntime
