// The packer's side of delta updates: the chunk index published beside a bundle on the
// server, and its entry in the manifest.
//
// Thread safety: free functions; any thread.
#pragma once

#include <filesystem>
#include <string>

#include "platform/assetpkg/PackageManifest.h"

namespace assetpkg::delta {

/// A bundle's chunk index: its bytes and its manifest entry.
struct PublishedIndex {
    ChunkIndexInfo Info;  ///< Named "<bundle name>.chunks", with its hash and size.
    std::string Bytes;    ///< The index (ChunkIndex's binary form).
};

/// Cuts the bundle file `file` (to be published as `bundleName`) into chunks and returns
/// its index. Throws std::runtime_error when the file cannot be read.
PublishedIndex ChunkIndexOf(const std::filesystem::path& file, const std::string& bundleName);

}  // namespace assetpkg::delta
