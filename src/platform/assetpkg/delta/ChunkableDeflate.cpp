/*
 * Compresses a buffer piece by piece into one raw deflate stream, each piece ending where NextCut
 * puts it. A single z_stream spans all pieces: a full flush closes each but the last, which
 * finishes the stream. The input's CRC-32 is carried along.
 */
#include "platform/assetpkg/delta/ChunkableDeflate.h"

#include <zlib.h>

#include <stdexcept>

#include "platform/assetpkg/delta/ChunkIndex.h"

namespace assetpkg::delta {

std::optional<DeflatedEntry> ChunkableDeflate(std::span<const uint8_t> data, int level) {
    if (data.empty())
        return std::nullopt;
    z_stream z{};
    // Negative window bits leave out the zlib header and checksum, hence the separate CRC-32.
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("cannot start the compressor");
    DeflatedEntry out;
    out.Crc32 = 0;
    std::string& bytes = out.Bytes;
    // Twice the chunks' average: a fresh start loses the compressor's history, which on
    // text costs about 5 % at 32 KiB and 2.5 % at this size.
    const CdcParams params{16 << 10, 64 << 10, 256 << 10};
    std::size_t at = 0;
    int status = Z_OK;
    do {
        const std::size_t cut = NextCut(data.subspan(at), params);
        const bool last = at + cut == data.size();
        z.next_in = const_cast<Bytef*>(data.data() + at);
        // NextCut returns 1 to 256 KiB here, so the length fits uInt and the loop always advances.
        z.avail_in = static_cast<uInt>(cut);
        out.Crc32 = static_cast<uint32_t>(crc32_z(out.Crc32, data.data() + at, cut));
        do {
            const std::size_t had = bytes.size();
            bytes.resize(had + deflateBound(&z, z.avail_in) + 64);
            z.next_out = reinterpret_cast<Bytef*>(bytes.data() + had);
            z.avail_out = static_cast<uInt>(bytes.size() - had);
            status = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
            bytes.resize(bytes.size() - z.avail_out);
        } while (status == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
        at += cut;
        // Z_BUF_ERROR only says that a call could make no progress; an unfinished stream is caught
        // after the loop.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            deflateEnd(&z);
            throw std::runtime_error("the compressor failed");
        }
        // Checked after each piece against the whole input, so hopeless data stops early; equal
        // size also counts as no gain.
        if (bytes.size() >= data.size()) {  // no smaller: stored is better
            deflateEnd(&z);
            return std::nullopt;
        }
    } while (at < data.size());
    deflateEnd(&z);
    if (status != Z_STREAM_END)
        throw std::runtime_error("the compressor did not finish");
    return out;
}

}  // namespace assetpkg::delta
