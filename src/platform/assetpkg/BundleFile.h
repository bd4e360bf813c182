// A bundle file opened for reading: a ZIP archive (libzip), possibly preceded by a prefix
// of `offset` bytes (encrypted bundles) that is skipped. Entries are named by asset path.
//
//   std::string error;
//   auto bundle = assetpkg::BundleFile::Open(path, 18, &error);
//   auto bytes = bundle->Read("Assets/GameRes/UI/Login", &error);
//
// Thread safety: one object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace assetpkg {

class BundleFile {
public:
    /// Null (and `*error`) when the file is missing or not a ZIP archive after the offset.
    static std::unique_ptr<BundleFile> Open(const std::filesystem::path& file, uint64_t offset,
                                            std::string* error);
    /// As Open, for a file already open (one just verified through this same stream, so
    /// that what is read is what was checked). Takes `stream` over: it is closed with the
    /// bundle, or at once on failure. `name` names the file in errors.
    static std::unique_ptr<BundleFile> Open(std::FILE* stream, const std::string& name, uint64_t offset,
                                            std::string* error);
    ~BundleFile();
    BundleFile(const BundleFile&) = delete;
    BundleFile& operator=(const BundleFile&) = delete;

    /// Whether the archive has an entry of exactly that name.
    bool Contains(const std::string& entry) const;
    /// The entry's bytes; nullopt (and `*error`) when absent or damaged.
    std::optional<std::vector<uint8_t>> Read(const std::string& entry, std::string* error) const;

private:
    explicit BundleFile(void* archive) : _archive(archive) {}
    void* _archive;  // zip_t
};

/// Writes a bundle: the `prefix` bytes, then a ZIP archive of the entries (DEFLATE).
/// Throws std::runtime_error on failure.
void WriteBundle(const std::filesystem::path& file, const std::vector<uint8_t>& prefix,
                 const std::vector<std::pair<std::string, std::filesystem::path>>& entries);

}  // namespace assetpkg
