// A bundle file opened for reading: a ZIP archive (libzip), possibly preceded by a prefix
// of `offset` bytes (encrypted bundles) that is skipped. Entries are named by asset path.
//
//   std::string error;
//   auto bundle = assetpkg::BundleFile::Open(path, 18, &error);
//   assetpkg::EntryBytes entry = bundle->Read("Assets/GameRes/UI/Login");
//   if (!entry.Bytes) ... entry.Kind, entry.Error ...
//
// An entry is read under the rule of ZipEntryRead.h: its header's size claim is bounded by
// the caller's limit, memory grows with what really inflates, and its CRC-32 is checked.
//
// Thread affinity: one object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assetpkg/FailureKind.h"

namespace assetpkg {

/// The outcome of reading one bundle entry.
struct EntryBytes {
    std::optional<std::vector<uint8_t>> Bytes;  ///< The entry's bytes; nullopt on failure.
    FailureKind Kind = FailureKind::None;       ///< NotFound (no such entry) or BadBundle; None on success.
    std::string Error;                          ///< Why it failed, naming the entry; empty on success.
};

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
    /// The largest entry `Read` takes unless told otherwise (256 MiB).
    static constexpr uint64_t kMaxEntryBytes = 256ull << 20;

    /// The entry's bytes, or the failure: NotFound when absent; BadBundle when its header
    /// claims more than `maxSize` bytes, when it holds another size than its header says,
    /// when it does not inflate or its CRC-32 does not match.
    [[nodiscard]] EntryBytes Read(const std::string& entry, uint64_t maxSize = kMaxEntryBytes) const;

private:
    explicit BundleFile(void* archive) : _archive(archive) {}
    void* _archive;  // zip_t
};

/// Writes a bundle: the `prefix` bytes, then a ZIP archive of the entries (DEFLATE).
/// Throws std::runtime_error on failure.
void WriteBundle(const std::filesystem::path& file, const std::vector<uint8_t>& prefix,
                 const std::vector<std::pair<std::string, std::filesystem::path>>& entries);

}  // namespace assetpkg
