// Deflate that keeps a small change of the input a small change of the output, so that a
// compressed bundle entry still updates by chunks: the compressor starts afresh (a full
// flush: no reference back across it, the output byte-aligned) at content-defined points of
// the input, cut as the bundle's chunks are (FastCDC, ChunkIndex.h). The compressed bytes of
// a piece between two such points depend only on that piece, so an edit changes the pieces
// it touches and none after it, where a plain deflate stream differs from the edit to its
// end. The output is ordinary raw deflate (RFC 1951): any reader inflates it.
//
//   auto entry = assetpkg::delta::ChunkableDeflate(bytes);   // nullopt: store it instead
//
// Thread safety: a pure function; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace assetpkg::delta {

/// One entry's compressed form.
struct DeflatedEntry {
    std::string Bytes;   ///< Raw deflate data.
    uint32_t Crc32 = 0;  ///< The CRC-32 of the input (as a ZIP entry records it).
};

/// `data` deflated at `level` with a fresh start at each of its chunk cuts; nullopt when
/// that is not smaller than `data` (the entry is then better stored). Throws
/// std::runtime_error when the compressor fails.
std::optional<DeflatedEntry> ChunkableDeflate(std::span<const uint8_t> data, int level = 9);

}  // namespace assetpkg::delta
