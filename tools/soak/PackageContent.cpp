/*
 * Builds a folder of pseudo-random files from a seed and judges a package cache by hashing what it
 * holds. The constructor and Change both go through Write, which puts a file on disk and records
 * its hash under its asset path, so the map follows the latest bytes written. ScanCache sorts a
 * cache's entries by the shape of their names and, where the name is a hash, by their bytes. A
 * HashMemo passed to it spares the reading of files whose size and time stand still.
 */
#include "PackageContent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/assetpkg/ContentFolder.h"
#include "platform/assetpkg/Crypto.h"

namespace zelk::soak {

namespace fs = std::filesystem;

std::string HashOf(std::string_view bytes) {
    assetpkg::Sha256 h;
    h.Update(bytes);
    return h.FinalHex();
}

Content::Content(fs::path root, int files, int filesPerGroup, int64_t maxBytes, uint64_t seed)
    : _root(std::move(root)),
      _count(files),
      _perGroup(std::max(1, filesPerGroup)),
      _random(seed),
      _max(maxBytes) {
    for (int i = 0; i < files; ++i)
        Write(i);
}

void Content::Change(double share) {
    // A share of 0.1 over 300 files gives 30 draws, and a share that rounds down to zero still
    // gives one. The draws may repeat an index, so fewer distinct files than `n` can change.
    const int n = std::max<int>(1, static_cast<int>(_count * share));
    for (int k = 0; k < n; ++k)
        Write(std::uniform_int_distribution<int>(0, _count - 1)(_random));
}

void Content::Write(int index) {
    // Most files small (unnamed until verified), a quarter resumable, a few large.
    const double kind = std::uniform_real_distribution<double>(0, 1)(_random);
    const int64_t top = std::min<int64_t>(_max, kind < 0.65   ? int64_t{100} * 1024
                                                : kind < 0.93 ? int64_t{1024} * 1024
                                                              : _max);
    const int64_t size = std::uniform_int_distribution<int64_t>(0, top)(_random);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // The last one to seven bytes past a multiple of eight stay zero.
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const uint64_t v = _random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    char rel[32];
    // With two files a group, index 5 becomes "g002/f0005.dat".
    std::snprintf(rel, sizeof rel, "g%03d/f%04d.dat", index / _perGroup, index);
    const fs::path file = _root / rel;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    std::string asset = std::string(assetpkg::kAssetRoot) + rel;
    asset.resize(asset.size() - 4);  // without the extension
    _files[asset] = HashOf(bytes);
}

std::string HashMemo::Of(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    const auto time = fs::last_write_time(file, ec);
    if (ec)
        return "";
    const int64_t stamp = time.time_since_epoch().count();
    auto& known = _known[file.filename().string()];
    // An empty hash marks a new entry or a failed read, so both are read again. The key is the
    // bare file name, so one memo suits one folder.
    if (std::get<2>(known).empty() || std::get<0>(known) != size || std::get<1>(known) != stamp) {
        const auto hash = assetpkg::Sha256::OfFile(file);
        known = {size, stamp, hash.value_or("")};
    }
    return std::get<2>(known);
}

bool IsHashName(std::string_view name) {
    return name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

CacheState ScanCache(const fs::path& files, HashMemo* memo) {
    CacheState state;
    std::error_code ec;
    for (fs::directory_iterator it(files, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code sizeError;
        const auto size = static_cast<int64_t>(fs::file_size(it->path(), sizeError));
        if (IsHashName(name)) {
            const std::string hash =
                memo != nullptr ? memo->Of(it->path()) : assetpkg::Sha256::OfFile(it->path()).value_or("");
            if (hash == name) {
                state.verified.insert(name);
                state.verifiedBytes += size;
            } else {
                state.corrupt.push_back(name);
            }
        } else if (name.size() == 69 && name.ends_with(".part") && IsHashName(name.substr(0, 64)) &&
                   !sizeError) {
            state.partials[name.substr(0, 64)] = size;
        } else if (!(name.size() == 74 && name.ends_with(".part.etag") && IsHashName(name.substr(0, 64)))) {
            // The 74 characters are a hash plus ".part.etag", which is passed over. A ".part"
            // whose size could not be read does land here.
            state.strays.push_back(name);
        }
    }
    return state;
}

}  // namespace zelk::soak
