// What the package soaks share: a generated content folder that changes between versions,
// and the checks' view of a package cache's "files" folder.
//
// Thread affinity: none of their own; each object is used from one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zelk::soak {

/// SHA-256 of `bytes`, 64 lower-case hex digits.
std::string HashOf(std::string_view bytes);

/// A content folder of random files in groups (one first-level folder a group, so one
/// bundle a group) and what it holds (asset path to SHA-256). Most files are small (up to
/// 100 KiB), a quarter up to 1 MiB, a few up to `maxBytes`.
class Content {
public:
    Content(std::filesystem::path root, int files, int filesPerGroup, int64_t maxBytes, uint64_t seed);
    /// Rewrites `share` of the files (at least one), picked at random, with new bytes and sizes.
    void Change(double share);
    const std::filesystem::path& Root() const { return _root; }
    std::map<std::string, std::string> Hashes() const { return _files; }

private:
    void Write(int index);

    std::filesystem::path _root;
    int _count;
    int _perGroup;
    std::mt19937_64 _random;
    int64_t _max;
    std::map<std::string, std::string> _files;
};

/// A cache's "files" folder as the checks see it.
struct CacheState {
    std::set<std::string> verified;           // names (hashes) whose bytes hash to the name
    std::map<std::string, int64_t> partials;  // hash -> size of "<hash>.part"
    std::vector<std::string> corrupt;         // names whose bytes do not hash to the name
    std::vector<std::string> strays;          // neither a hash, a "<hash>.part" nor its ".etag"
    int64_t verifiedBytes = 0;
};

/// The hashes of files already read, by name, size and modification time: an unchanged
/// file is not read again (the launch soak scans a growing cache after every launch).
class HashMemo {
public:
    /// The SHA-256 of the file, or "" when it cannot be read.
    std::string Of(const std::filesystem::path& file);

private:
    std::map<std::string, std::tuple<uintmax_t, int64_t, std::string>> _known;
};

bool IsHashName(std::string_view name);

/// Reads and hashes every file of `files` (through `memo` when given).
CacheState ScanCache(const std::filesystem::path& files, HashMemo* memo = nullptr);

}  // namespace zelk::soak
