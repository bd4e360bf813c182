// `ReadZipEntry`: the one rule for reading a ZIP entry whose header came from outside.
// The header's size claim only bounds the reading: a claim above the caller's limit is
// refused before any byte is read, memory grows in steps with what really inflates (never
// with the claim), one byte beyond the claim is asked for so that an entry longer than its
// header shows, and reading to the end makes libzip check the entry's CRC-32.
//
//   zip_file_t* file = zip_fopen_index(archive, 0, 0);
//   assetpkg::ZipEntryRead read = assetpkg::ReadZipEntry(file, stat.size, 64 << 20);
//   zip_fclose(file);
//   if (!read.Ok()) ... read.Error ...
//
// Header-only, so that every layer that reads ZIP archives (the package bundles here, the
// framework's log archives) applies the same rule without linking this library.
//
// Thread affinity: any thread; one call works on one open entry.
#pragma once

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace assetpkg {

/// How reading an entry ended.
enum class ZipEntryStatus : int {
    Ok = 0,        ///< The bytes are the entry's, of the claimed size, with a matching CRC.
    TooLarge,      ///< The header claims more than the caller's limit; nothing was read.
    Damaged,       ///< libzip failed to read or inflate it, or its CRC-32 does not match.
    SizeMismatch,  ///< It holds more or fewer bytes than its header claims.
};

/// The outcome of `ReadZipEntry`.
struct ZipEntryRead {
    ZipEntryStatus Status = ZipEntryStatus::Ok;  ///< How it ended.
    std::vector<uint8_t> Bytes;                  ///< The entry's bytes when Ok; otherwise unspecified.
    std::string Error;  ///< Why it failed, a predicate of the entry ("is damaged: ..."); empty when Ok.
    /// Whether Status is Ok.
    bool Ok() const { return Status == ZipEntryStatus::Ok; }
};

/// The step in which `ReadZipEntry` grows its buffer.
inline constexpr uint64_t kZipReadStep = uint64_t{64} * 1024;

/// Reads all of the open entry `file` whose header claims `claimed` uncompressed bytes,
/// refusing claims above `maxSize`. The caller still owns (and closes) `file`.
[[nodiscard]] inline ZipEntryRead ReadZipEntry(zip_file_t* file, uint64_t claimed, uint64_t maxSize) {
    ZipEntryRead result;
    if (claimed > maxSize) {
        result.Status = ZipEntryStatus::TooLarge;
        result.Error =
            "claims " + std::to_string(claimed) + " bytes, more than the limit of " + std::to_string(maxSize);
        return result;
    }
    std::vector<uint8_t>& bytes = result.Bytes;
    bytes.reserve(static_cast<size_t>(std::min(claimed, kZipReadStep)));
    const uint64_t wanted = claimed == UINT64_MAX ? claimed : claimed + 1;
    while (bytes.size() < wanted) {
        const size_t done = bytes.size();
        const auto step = static_cast<size_t>(std::min(kZipReadStep, wanted - done));
        bytes.resize(done + step);
        const zip_int64_t read = zip_fread(file, bytes.data() + done, step);
        if (read < 0) {
            result.Status = ZipEntryStatus::Damaged;
            result.Error = std::string("is damaged: ") + zip_file_strerror(file);
            return result;
        }
        bytes.resize(done + static_cast<size_t>(read));
        if (read == 0)
            break;
    }
    if (bytes.size() != claimed) {
        result.Status = ZipEntryStatus::SizeMismatch;
        result.Error = "holds " + std::string(bytes.size() > claimed ? "more" : "fewer") +
                       " bytes than its header's " + std::to_string(claimed);
        return result;
    }
    return result;
}

}  // namespace assetpkg
