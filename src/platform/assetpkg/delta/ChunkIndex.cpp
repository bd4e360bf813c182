#include "platform/assetpkg/delta/ChunkIndex.h"

#include <bit>
#include <cstring>
#include <fstream>

#include "platform/assetpkg/Crypto.h"

namespace assetpkg::delta {
namespace {

constexpr std::string_view kMagic = "ZELKCDC1";
constexpr std::size_t kHeaderBytes = 8 + 8 + 4 + 4 + 4 + 4;
constexpr std::size_t kEntryBytes = 4 + 32;

// The gear table: 256 fixed pseudo-random words (splitmix64 from a fixed seed). Part of
// the format in effect: the packer of every version must cut with the same table, or no
// chunk of an old bundle would match a new one.
constexpr std::array<uint64_t, 256> MakeGear() {
    std::array<uint64_t, 256> table{};
    uint64_t state = 0x7a656c6b2d636463ULL;
    for (auto& word : table) {
        state += 0x9e3779b97f4a7c15ULL;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        word = z ^ (z >> 31);
    }
    return table;
}
constexpr std::array<uint64_t, 256> kGear = MakeGear();

// A mask of the `bits` highest bits: with the hash shifted left a byte at a time, the
// high bits depend on the most recent 64 bytes, the low ones on a few only.
constexpr uint64_t HighBits(int bits) {
    return bits <= 0 ? 0 : bits >= 64 ? ~0ULL : ~0ULL << (64 - bits);
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
uint64_t Get(std::string_view bytes, std::size_t at, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)])) << (8 * i);
    return v;
}

void CheckParams(const CdcParams& p) {
    if (p.MinSize < 64 || !std::has_single_bit(p.AvgSize) || p.AvgSize < p.MinSize || p.MaxSize < p.AvgSize ||
        p.MaxSize > ChunkIndex::kMaxChunkBytes)
        throw ChunkIndexError("bad chunk sizes");
}

}  // namespace

std::array<uint8_t, 32> ChunkSha256(std::span<const uint8_t> bytes) {
    Sha256 hash;
    hash.Update(bytes);
    const std::string hex = hash.FinalHex();
    const auto nibble = [](char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
    std::array<uint8_t, 32> raw{};
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    return raw;
}

std::size_t NextCut(std::span<const uint8_t> data, const CdcParams& params) noexcept {
    std::size_t n = data.size();
    if (n <= params.MinSize)
        return n;
    n = std::min<std::size_t>(n, params.MaxSize);
    const std::size_t normal = std::min<std::size_t>(n, params.AvgSize);
    const int bits = std::countr_zero(params.AvgSize);
    // Normalised chunking, level 1: harder to cut before the average, easier after it, so
    // that chunk sizes gather near the average. Measured on packed bundles, level 2 found
    // its way back to the old cuts after an edit much later (a changed code module cost
    // 68 % of its bundle instead of 45 %); the masks are nested (the small one holds the
    // large one's bits), so every cut of the first phase is one of the second too.
    const uint64_t maskSmall = HighBits(bits + 1);
    const uint64_t maskLarge = HighBits(bits - 1);
    uint64_t fp = 0;
    std::size_t i = params.MinSize;
    for (; i < normal; ++i) {
        fp = (fp << 1) + kGear[data[i]];
        if ((fp & maskSmall) == 0)
            return i + 1;
    }
    for (; i < n; ++i) {
        fp = (fp << 1) + kGear[data[i]];
        if ((fp & maskLarge) == 0)
            return i + 1;
    }
    return n;
}

namespace {

// The cut at `offset` of the chunk NextCut chose to be `cut` long, with `available` bytes
// from `offset` on: moved to the first anchor at least MinSize past `offset` when that lies
// before the cut, or less than MinSize after it (within MaxSize), so that no chunk runs
// across an anchor into the next entry for a few bytes. `next` moves past the anchors behind.
std::size_t AnchoredCut(std::size_t cut, int64_t offset, std::size_t available,
                        std::span<const int64_t> anchors, std::size_t& next,
                        const CdcParams& params) noexcept {
    const auto min = static_cast<int64_t>(params.MinSize);
    while (next < anchors.size() && anchors[next] < offset + min)
        ++next;
    if (next == anchors.size())
        return cut;
    const int64_t a = anchors[next] - offset;
    const auto c = static_cast<int64_t>(cut);
    if (a < c || (a - c < min && a <= static_cast<int64_t>(std::min<std::size_t>(params.MaxSize, available))))
        return static_cast<std::size_t>(a);
    return cut;
}

}  // namespace

ChunkIndex ChunkIndex::Of(std::span<const uint8_t> data, const CdcParams& params,
                          std::span<const int64_t> anchors) {
    CheckParams(params);
    ChunkIndex index;
    index.FileSize = static_cast<int64_t>(data.size());
    index.Params = params;
    std::size_t at = 0;
    std::size_t anchor = 0;
    while (at < data.size()) {
        const std::size_t cut = AnchoredCut(NextCut(data.subspan(at), params), static_cast<int64_t>(at),
                                            data.size() - at, anchors, anchor, params);
        index.Chunks.push_back(
            {static_cast<int64_t>(at), static_cast<uint32_t>(cut), ChunkSha256(data.subspan(at, cut))});
        at += cut;
    }
    return index;
}

ChunkIndex ChunkIndex::OfFile(const std::filesystem::path& file, const CdcParams& params,
                              std::span<const int64_t> anchors) {
    CheckParams(params);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ChunkIndexError("cannot read " + file.string());
    ChunkIndex index;
    index.Params = params;
    // A window of two maximal chunks: a cut is always decided within one.
    std::vector<uint8_t> buffer(2 * static_cast<std::size_t>(params.MaxSize));
    std::size_t filled = 0;
    bool eof = false;
    int64_t offset = 0;
    std::size_t anchor = 0;
    while (true) {
        if (!eof && filled < params.MaxSize) {
            in.read(reinterpret_cast<char*>(buffer.data() + filled),
                    static_cast<std::streamsize>(buffer.size() - filled));
            filled += static_cast<std::size_t>(in.gcount());
            if (in.bad())
                throw ChunkIndexError("cannot read " + file.string());
            eof = in.eof();
        }
        if (filled == 0)
            break;
        const std::span<const uint8_t> rest(buffer.data(), filled);
        const std::size_t cut = AnchoredCut(NextCut(rest, params), offset, filled, anchors, anchor, params);
        index.Chunks.push_back({offset, static_cast<uint32_t>(cut), ChunkSha256(rest.first(cut))});
        offset += static_cast<int64_t>(cut);
        std::memmove(buffer.data(), buffer.data() + cut, filled - cut);
        filled -= cut;
    }
    index.FileSize = offset;
    return index;
}

std::string ChunkIndex::Serialize() const {
    std::string out(kMagic);
    Put64(out, static_cast<uint64_t>(FileSize));
    Put32(out, static_cast<uint32_t>(Chunks.size()));
    Put32(out, Params.MinSize);
    Put32(out, Params.AvgSize);
    Put32(out, Params.MaxSize);
    out.reserve(out.size() + Chunks.size() * kEntryBytes);
    for (const Chunk& c : Chunks) {
        Put32(out, c.Length);
        out.append(reinterpret_cast<const char*>(c.Sha256.data()), c.Sha256.size());
    }
    return out;
}

ChunkIndex ChunkIndex::Parse(std::string_view bytes, int64_t expectedFileSize) {
    if (bytes.size() > kMaxIndexBytes)
        throw ChunkIndexError("chunk index larger than " + std::to_string(kMaxIndexBytes) + " bytes");
    if (bytes.size() < kHeaderBytes || bytes.substr(0, kMagic.size()) != kMagic)
        throw ChunkIndexError("not a chunk index");
    ChunkIndex index;
    index.FileSize = static_cast<int64_t>(Get(bytes, 8, 8));
    const uint64_t count = Get(bytes, 16, 4);
    index.Params = {static_cast<uint32_t>(Get(bytes, 20, 4)), static_cast<uint32_t>(Get(bytes, 24, 4)),
                    static_cast<uint32_t>(Get(bytes, 28, 4))};
    if (index.FileSize != expectedFileSize || index.FileSize < 0)
        throw ChunkIndexError("chunk index of a file of " + std::to_string(index.FileSize) + " bytes, not " +
                              std::to_string(expectedFileSize));
    if (bytes.size() != kHeaderBytes + count * kEntryBytes)
        throw ChunkIndexError("chunk index size does not match its chunk count");
    index.Chunks.reserve(count);
    int64_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kHeaderBytes + i * kEntryBytes;
        Chunk c;
        c.Offset = offset;
        c.Length = static_cast<uint32_t>(Get(bytes, at, 4));
        if (c.Length == 0 || c.Length > kMaxChunkBytes)
            throw ChunkIndexError("chunk " + std::to_string(i) + " has a bad length");
        std::memcpy(c.Sha256.data(), bytes.data() + at + 4, c.Sha256.size());
        offset += c.Length;
        if (offset > index.FileSize)
            throw ChunkIndexError("chunks longer than the file");
        index.Chunks.push_back(c);
    }
    if (offset != index.FileSize)
        throw ChunkIndexError("chunks shorter than the file");
    return index;
}

}  // namespace assetpkg::delta

namespace assetpkg::delta {

std::optional<ChunkIndex> IndexNamedBy(std::string_view bytes, const BundleInfo& bundle) {
    if (!bundle.ChunkIndex || static_cast<int64_t>(bytes.size()) != bundle.ChunkIndex->Size)
        return std::nullopt;
    Sha256 hash;
    hash.Update(bytes);
    if (hash.FinalHex() != bundle.ChunkIndex->Sha256)
        return std::nullopt;
    try {
        return ChunkIndex::Parse(bytes, bundle.Size);
    } catch (const ChunkIndexError&) {
        return std::nullopt;
    }
}

}  // namespace assetpkg::delta
