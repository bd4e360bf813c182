// The packer's side of delta updates: the chunk index published beside a bundle on the
// server, and its entry in the manifest.
//
// Thread safety: free functions; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/assetpkg/PackageManifest.h"

namespace assetpkg::delta {

/// A bundle's chunk index: its bytes and its manifest entry.
struct PublishedIndex {
    ChunkIndexInfo Info;  ///< Named "<bundle name>.chunks", with its hash and size.
    std::string Bytes;    ///< The index (ChunkIndex's binary form).
};

/// Where the entries of the ZIP archive in `file` start (their local headers, and the
/// central directory), in file order, counting any prefix before the archive; empty when
/// the file is no archive of the plain form (a Zip64 archive, a damaged one).
std::vector<int64_t> ArchiveEntryStarts(const std::filesystem::path& file);

/// Cuts the bundle file `file` (to be published as `bundleName`) into chunks and returns
/// its index, each entry's start a cut (ArchiveEntryStarts). Throws std::runtime_error when the file cannot
/// be read.
PublishedIndex ChunkIndexOf(const std::filesystem::path& file, const std::string& bundleName);

}  // namespace assetpkg::delta
