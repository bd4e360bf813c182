// One downloaded file on its way to the disk: the partial file under its temporary name
// (or an unnamed file for small ones), the ETag it was started with, the hash of the bytes
// written so far, and the decision whether an earlier attempt's partial is resumed.
//
// Thread affinity: `InspectPartial` runs on the download's transfer thread before an
// attempt starts; every other function runs on the file's write lane (`WriteLanes`), which
// owns the open descriptor, the hash and the error fields while the file has jobs queued.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/assetpkg/Crypto.h"
#include "platform/assetpkg/Downloader.h"
#include "platform/assetpkg/FailureKind.h"
#include "platform/assetpkg/detail/WriteLanes.h"

namespace assetpkg::detail {

/// Files smaller than this are not resumed (a failed attempt starts over), so they keep no
/// ETag and are written as unnamed files where the file system allows it.
inline constexpr int64_t kResumeMinBytes = int64_t{128} * 1024;

/// The partial file of one download item and what the lane knows about its bytes.
struct PartialFile : LaneSlot {
    const DownloadItem* item = nullptr;             ///< The item; outlives the file.
    Sha256 hash;                                    ///< Of the partial file's first `hashed` bytes.
    int64_t hashed = 0;                             ///< Bytes of the partial in `hash`; -1: unknown.
    std::atomic<bool> diskFailed{false};            ///< A local write failed; `diskError` says why.
    std::string diskError;                          ///< Set before `diskFailed` is.
    FailureKind diskKind = FailureKind::DiskError;  ///< DiskFull or DiskError; set with `diskError`.
    bool sidecar = false;     ///< The partial's ETag is in the sidecar file, not an attribute.
    int64_t written = 0;      ///< Bytes in the open partial (its lane's count, not the hash's).
    int64_t writtenBack = 0;  ///< Bytes whose write-back to the disk was started.
    int fd = -1;              ///< The open partial (opened, written and closed on the lane).
    bool anonymous = false;   ///< `fd` is an unnamed file, linked in under `FinalPath` once verified.
};

/// The kind of a failed file operation's `errno`: no room (space, quota, file size limit)
/// is `DiskFull`, anything else `DiskError`.
FailureKind DiskKindOf(int error) noexcept;

/// The size of the regular file `file` (a link is not followed); -1 when there is none.
int64_t FileSize(const std::filesystem::path& file);
/// `s` without leading spaces and trailing spaces and line ends (header values, ETags).
std::string Trimmed(std::string s);

/// The sidecar file that holds a partial's ETag where the file system keeps no attributes.
std::filesystem::path EtagPath(const std::filesystem::path& temp);

/// What an earlier attempt or run left of a file, and whether the next attempt resumes it.
struct ResumePoint {
    int64_t partial = 0;  ///< Bytes of the partial file on disk (0: none).
    std::string etag;     ///< The ETag it was started with; empty when unknown.
    bool resume = false;  ///< Continue at `partial` with a range request tied to `etag`.
};

/// Transfer thread, before an attempt: finds the partial and its ETag and, for a partial
/// left by an earlier run, hashes its bytes (`file.hash`, `file.hashed`). A partial that is
/// not resumed loses its ETag sidecar and `file`'s hash is reset. Nothing is read through a
/// link: a link under the partial's name is removed and counts as no partial.
ResumePoint InspectPartial(PartialFile& file);

/// Lane: opens the partial, appending (a resume) or as a new file from byte 0 (whatever
/// was under its name is removed first); never through a link. False (and the file's disk
/// error set) when it cannot be opened.
bool OpenPartial(PartialFile& file, bool append);
/// Lane, after `OpenPartial(file, false)`: the file keeps `etag` (empty: none) for a later
/// resume, and the sidecar of an earlier ETag goes.
void KeepEtag(PartialFile& file, const std::string& etag);
/// Lane: writes `bytes` at the end of the partial and adds them to its hash; a failed write
/// sets the file's disk error.
void WriteAndHash(PartialFile& file, std::span<const uint8_t> bytes);
/// `WriteAndHash` in two, for a file that hashes on a hash lane: the write (on the file's
/// lane; false when the file failed) and the hash (on its hash lane, in the same order).
bool WriteOnly(PartialFile& file, std::span<const uint8_t> bytes);
void HashOnly(PartialFile& file, std::span<const uint8_t> bytes);

/// A local failure: its text and its `errno` (empty text: none).
struct DiskFailure {
    std::string text;  ///< Why; empty when nothing failed.
    int error = 0;     ///< The `errno` of the failed call.
};

/// The barrier that puts a download's files on the disk: one `syncfs` of each file system
/// the final names are on, once the last file is in place, instead of a flush per file (on
/// a journalling file system each of those waits for a commit of its own: a thousand small
/// files cost a thousand commits, most of the download's time). `syncfs` returns after
/// every file's bytes, size and blocks and every folder entry (the names) of that file
/// system are on the disk, and it reports a write-back failure of any file written since
/// its folder was opened, so the folders are opened before the first write. The lanes start
/// each file's write-back as its bytes arrive (`sync_file_range`), so little is left for it.
///
/// Thread affinity: the download's worker thread.
class CacheSync {
public:
    CacheSync() = default;
    /// Closes the folders.
    ~CacheSync();
    CacheSync(const CacheSync&) = delete;
    CacheSync& operator=(const CacheSync&) = delete;

    /// Opens the folder of the final names of `items`, one per file system (never through
    /// a link). The first failure, if any.
    [[nodiscard]] DiskFailure Open(const std::vector<DownloadItem>& items);
    /// Writes everything of those file systems to the disk; the first failure, if any.
    [[nodiscard]] DiskFailure Sync();

private:
    std::vector<std::pair<int, std::filesystem::path>> _folders;  // descriptor, for the error text
};

/// What became of a file whose transfer ended, decided on its lane.
struct Finished {
    std::string error;                     ///< Why the file is not in place; empty when verified.
    FailureKind kind = FailureKind::None;  ///< The kind of `error`.
    bool disk = false;                     ///< A local failure: fails the whole download.
    bool verified = false;                 ///< Its hash matched and it is under `FinalPath`.
};

/// Lane, after the file's last bytes: compares the hash and moves a verified file to its
/// final name, starting its write-back (`CacheSync` waits for it); closes the partial. `transferError`
/// (empty: the transfer succeeded) and its kind, and `clear` (the partial cannot be resumed) come from the
/// transfer; a wrong hash clears too.
Finished FinishPartial(PartialFile& file, const std::string& transferError, FailureKind transferKind,
                       bool clear);

}  // namespace assetpkg::detail
