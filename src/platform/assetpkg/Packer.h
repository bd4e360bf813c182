// The content build step: turns a content source folder into a package on a static
// server's folder (bundles, signed manifest, version file) and, optionally, copies it into
// an application's built-in files folder with the built-in files list, in the layout the
// client reads (BuildinFilesList.h).
//
//   assetpkg::PackOptions o;
//   o.ContentRoot = "content"; o.OutputRoot = "www"; o.PackageName = "DefaultPackage";
//   o.Version = "v2"; o.PrivateKey = seed;
//   assetpkg::PackResult r = assetpkg::PackPackage(o);
//
// Output (in `OutputRoot`): one bundle per content group (by `BundleRules`), named "<group>_<16 hex of its
// SHA-256>.bundle" so that versions never overwrite each other's bundles, each with its chunk
// index "<bundle>.chunks" (delta updates; named with its hash in the manifest); the manifest
// "<package>_<version>.json" and its signature ".sig"; last, "<package>.version", so that a
// server being filled never names a version whose files are not there yet.
//
// Every name, path and file is checked before anything is written, and the manifest is
// read back as clients read it before it is written: a refused package leaves `OutputRoot`
// as it was (bundles of a package that fails later, while writing, are harmless: named by
// their hash, nothing names them). Each file is put in place in one step.
//
// A version name is published once: packing it again with the same content (the manifest
// but for its sequence) is accepted, and without `Sequence` a repack of the newest version
// keeps its sequence (so it writes the same manifest); other content under a published
// name is refused, before anything is written, unless `AllowOverwrite` is set.
//
// Errors: std::runtime_error with the reason (unreadable content, unsafe names, a version
// that is not a plain version text, unwritable output).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assetpkg/BundleRules.h"
#include "platform/assetpkg/ContentFolder.h"
#include "platform/assetpkg/PackageManifest.h"

namespace assetpkg {

/// The 18 bytes in front of the ZIP data of an encrypted bundle.
inline constexpr std::string_view kEncryptedBundlePrefix = "ZELK-BUNDLE-PREFIX";
static_assert(kEncryptedBundlePrefix.size() == 18);

/// What PackPackage builds and where.
struct PackOptions {
    std::filesystem::path ContentRoot;  ///< The content source folder, read as ScanContentFolder does.
    /// How the folder's files are cut into bundles (BundleRules.h); empty: one bundle per
    /// first-level folder. `ExtraFiles` keep the groups they are given.
    std::vector<BundleRule> BundleRules;
    std::filesystem::path OutputRoot;            ///< The server folder; created when missing.
    std::string PackageName = "DefaultPackage";  ///< Names the manifest and version files.
    std::string Version;  ///< The new version's text; must pass PackageManifest::IsSafeVersion.
    /// Nullopt: one more than the highest sequence of this package's manifests already in
    /// `OutputRoot` (1 for the first); an unchanged repack of the newest keeps its own.
    std::optional<int64_t> Sequence;
    /// Unix seconds after which clients refuse the manifest; nullopt: never.
    std::optional<int64_t> Expires;
    /// Bundles get the 18-byte prefix and are marked encrypted.
    bool Encrypt = false;
    /// The raw Ed25519 seed the manifest is signed with; clients must accept its public key.
    std::array<uint8_t, 32> PrivateKey{};
    /// A version of the same name already in `OutputRoot` with another manifest is
    /// replaced (with a warning in the result) instead of refused. For development only:
    /// clients that cached the old version keep it.
    bool AllowOverwrite = false;
    /// Assets beside the folder's (e.g. the enciphered code assets), by asset path.
    std::vector<ContentFile> ExtraFiles;
    /// The hot-update modules the launch loads, in order (PackageManifest::CodeModules);
    /// each must have its asset "Assembly/<name>.bytes" in the package.
    std::vector<std::string> CodeModules;
    /// The metadata descriptors that go with them, in order (same rule).
    std::vector<std::string> MetadataDescriptors;
    /// The application's built-in files folder; when not empty, the package is also
    /// copied to "<BuildinRoot>/Packages/<package>/" and the built-in files list (every
    /// bundle) is written to `BuildinListFile`: the layout the client reads.
    std::filesystem::path BuildinRoot;
    /// Where the built-in files list goes; empty:
    /// "<BuildinRoot>/Resources/BundleBuildinFilesManifest.bytes".
    std::filesystem::path BuildinListFile;
};

/// What PackPackage wrote.
struct PackResult {
    PackageManifest Manifest;                        ///< The manifest as signed and written.
    std::vector<std::filesystem::path> BundleFiles;  ///< The bundles in `OutputRoot`, one a group.
    std::vector<std::string> Warnings;  ///< What the caller should show (e.g. a replaced version).
};

/// Builds the package described above; throws std::runtime_error with the reason.
PackResult PackPackage(const PackOptions& options);

}  // namespace assetpkg
