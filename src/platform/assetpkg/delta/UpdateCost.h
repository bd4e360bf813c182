// What a new version costs the players of each earlier version still on the server: the
// bytes their clients will download, planned as a client plans a delta update (its cache
// holding that version's bundles and their chunk indexes), beside what the changed bundles
// cost whole.
//
//   for (const auto& c : assetpkg::delta::CostsFromEarlierVersions(out, "DefaultPackage", manifest))
//       std::cout << c.Version << ": " << c.DeltaBytes << " of " << c.WholeBytes << " bytes\n";
//
// Thread safety: a free function reading files; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/assetpkg/PackageManifest.h"

namespace assetpkg::delta {

/// The cost of updating from one earlier version.
struct EarlierVersionCost {
    std::string Version;     ///< The earlier version's text.
    int64_t Sequence = 0;    ///< Its sequence.
    int64_t DeltaBytes = 0;  ///< What its players download: planned ranges, whole bundles, indexes.
    int64_t WholeBytes = 0;  ///< What the bundles it lacks cost whole (an update without deltas).
    int DeltaBundles = 0;    ///< Bundles that come by delta.
};

/// For every manifest of `package` in the server folder `out` other than `next`'s version
/// and with a lower sequence, in sequence order: what its players download to reach `next`.
/// An earlier bundle whose chunk index is missing from `out` (or does not match its
/// manifest) offers no chunks, as on a device; a manifest that does not parse is skipped.
std::vector<EarlierVersionCost> CostsFromEarlierVersions(const std::filesystem::path& out,
                                                         const std::string& package,
                                                         const PackageManifest& next);

}  // namespace assetpkg::delta
