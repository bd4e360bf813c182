// The packer's side of delta updates: the chunk index written beside a bundle on the
// server, and what it is named as in the manifest.
//
// Thread safety: free functions; any thread.
#pragma once

#include <filesystem>

#include "platform/assetpkg/PackageManifest.h"

namespace assetpkg::delta {

/// Cuts `bundle` into chunks, writes the index as "<bundle file name>.chunks" in the same
/// folder (replacing one under that name in one step) and returns its manifest entry.
/// Throws std::runtime_error when the bundle cannot be read or the index not written.
ChunkIndexInfo WriteChunkIndexBeside(const std::filesystem::path& bundle);

}  // namespace assetpkg::delta
