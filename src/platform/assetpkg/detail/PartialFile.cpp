#include "platform/assetpkg/detail/PartialFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/assetpkg/detail/Files.h"

namespace assetpkg::detail {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEtagAttribute = "user.zelk.etag";
// Written bytes of a file that start being written back to the disk together.
constexpr int64_t kWriteBackBytes = 4 << 20;

// Opens a file of the cache for reading, never through a link: a link planted under a
// cache name is removed (the cache is refilled from the server, never from where a link
// points). -1 when no regular file is there.
int OpenNoFollow(const fs::path& file, struct stat* st) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            ::unlink(file.c_str());
        return -1;
    }
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string ReadSmall(const fs::path& file) {
    struct stat st {};
    const int fd = OpenNoFollow(file, &st);
    if (fd < 0)
        return {};
    char buffer[513];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 && n < static_cast<ssize_t>(sizeof buffer) ? std::string(buffer, static_cast<std::size_t>(n))
                                                            : std::string();
}

// A new file under `file`'s name; whatever was there (an old record, a link) goes first.
bool WriteSmall(const fs::path& file, const std::string& text) {
    constexpr int kNew = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(file.c_str(), kNew, 0644);
    if (fd < 0 && errno == EEXIST && ::unlink(file.c_str()) == 0)
        fd = ::open(file.c_str(), kNew, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// The ETag a partial file was started with: in its extended attribute (no extra file per
// download), or in a sidecar file where the file system keeps no attributes.
std::string ReadEtag(int fd, const fs::path& temp, bool* sidecar) {
    char value[512];
    const ssize_t n = ::fgetxattr(fd, kEtagAttribute, value, sizeof value);
    if (n > 0) {
        *sidecar = false;
        return std::string(value, static_cast<std::size_t>(n));
    }
    std::string text = Trimmed(ReadSmall(EtagPath(temp)));
    *sidecar = !text.empty();
    return text;
}

bool WriteEtag(int fd, const fs::path& temp, const std::string& etag, bool* sidecar) {
    if (::fsetxattr(fd, kEtagAttribute, etag.data(), etag.size(), 0) == 0)
        return true;
    *sidecar = WriteSmall(EtagPath(temp), etag);
    return *sidecar;
}

// The hash of the first bytes of a partial file left by an earlier run: the one read of
// bytes that did not arrive in this run.
bool HashPrefix(int fd, int64_t size, Sha256& hash) {
    std::vector<uint8_t> buffer(1 << 16);
    int64_t at = 0;
    while (at < size) {
        const auto want =
            static_cast<std::size_t>(std::min<int64_t>(size - at, static_cast<int64_t>(buffer.size())));
        const ssize_t n = ::pread(fd, buffer.data(), want, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        hash.Update(std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        at += n;
    }
    return true;
}

void FailDisk(PartialFile& f, std::string why, int error) {
    f.diskError = std::move(why);
    f.diskKind = DiskKindOf(error);
    f.diskFailed.store(true, std::memory_order_release);
}

// Gives the unnamed file `fd` the name `final`. Whatever is under that name already (a
// damaged or truncated file, a planted link, another download's copy) is replaced in one
// step: the file is linked in under a fresh name beside it and renamed over it, so the name
// never stands for anything but a whole file.
std::error_code LinkIn(int fd, const fs::path& final) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, final.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return {};
    if (errno != EEXIST)
        return {errno, std::generic_category()};
    for (int n = 0;; ++n) {
        const fs::path fresh =
            final.string() + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".new";
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, fresh.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST && n < 100)
                continue;  // a leftover of an earlier run
            return {errno, std::generic_category()};
        }
        if (::rename(fresh.c_str(), final.c_str()) != 0) {
            const std::error_code ec(errno, std::generic_category());
            ::unlink(fresh.c_str());
            return ec;
        }
        return {};
    }
}

}  // namespace

int64_t FileSize(const fs::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    return s.substr(i);
}

FailureKind DiskKindOf(int error) noexcept {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? FailureKind::DiskFull
                                                                : FailureKind::DiskError;
}

fs::path EtagPath(const fs::path& temp) {
    return fs::path(temp.string() + ".etag");
}

ResumePoint InspectPartial(PartialFile& file) {
    const DownloadItem& item = *file.item;
    ResumePoint r;
    if (item.Size < kResumeMinBytes) {  // never resumed: nothing on disk to look at
        file.hash.Reset();
        file.hashed = 0;
        return r;
    }
    struct stat st {};
    if (const int fd = OpenNoFollow(item.TempPath, &st); fd >= 0) {
        r.partial = static_cast<int64_t>(st.st_size);
        if (r.partial > 0 && item.Size >= kResumeMinBytes)
            r.etag = ReadEtag(fd, item.TempPath, &file.sidecar);
        if (r.partial > 0 && r.partial < item.Size && !r.etag.empty() && file.hashed != r.partial) {
            // Left by an earlier run (or another attempt's state is stale).
            file.hash.Reset();
            file.hashed = HashPrefix(fd, r.partial, file.hash) ? r.partial : -1;
        }
        ::close(fd);
    }
    r.resume = r.partial > 0 && r.partial < item.Size && !r.etag.empty() && file.hashed == r.partial;
    if (!r.resume) {
        if (r.partial > 0) {
            ::unlink(EtagPath(item.TempPath).c_str());
            file.sidecar = false;
        }
        file.hash.Reset();
        file.hashed = 0;
    }
    return r;
}

// Files are created on the lanes, so the transfer thread never waits for a directory.
bool OpenPartial(PartialFile& f, bool append) {
    if (f.diskFailed.load(std::memory_order_relaxed))
        return false;
    // A file that is never resumed needs no name until it is verified: an unnamed file,
    // linked in at the end, costs its folder one change instead of two (create, rename).
    if (f.fd < 0 && f.item->Size < kResumeMinBytes) {
        f.fd = ::open(f.item->TempPath.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        f.anonymous = f.fd >= 0;
    }
    // Never through a link: a resumed partial is opened as the file it is; a new one is
    // created under its name, after whatever was there (a stale partial, a planted link).
    if (f.fd < 0 && append)
        f.fd = ::open(f.item->TempPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (f.fd < 0 && !append) {
        const char* path = f.item->TempPath.c_str();
        constexpr int kNew = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        f.fd = ::open(path, kNew, 0644);
        if (f.fd < 0 && errno == EEXIST && ::unlink(path) == 0)
            f.fd = ::open(path, kNew, 0644);
    }
    if (f.fd < 0) {
        const int error = errno;
        FailDisk(f, "cannot create " + f.item->TempPath.string() + ": " + std::strerror(error), error);
        return false;
    }
    const off_t end = append ? ::lseek(f.fd, 0, SEEK_END) : 0;
    f.written = end > 0 ? static_cast<int64_t>(end) : 0;
    return true;
}

void KeepEtag(PartialFile& f, const std::string& etag) {
    const DownloadItem& it = *f.item;
    if (f.sidecar) {
        ::unlink(EtagPath(it.TempPath).c_str());
        f.sidecar = false;
    }
    if (!etag.empty() && !WriteEtag(f.fd, it.TempPath, etag, &f.sidecar))
        FailDisk(f, "cannot keep the ETag of " + it.TempPath.filename().string(), errno);
}

void WriteAndHash(PartialFile& file, std::span<const uint8_t> bytes) {
    if (WriteOnly(file, bytes))
        HashOnly(file, bytes);
}

void HashOnly(PartialFile& file, std::span<const uint8_t> bytes) {
    file.hash.Update(bytes);
    file.hashed += static_cast<int64_t>(bytes.size());
}

bool WriteOnly(PartialFile& file, std::span<const uint8_t> bytes) {
    const int fd = file.fd;
    if (file.diskFailed.load(std::memory_order_relaxed) || fd < 0)
        return false;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            FailDisk(file,
                     "cannot write " + file.item->TempPath.filename().string() + ": " + std::strerror(error),
                     error);
            return false;
        }
        done += static_cast<size_t>(w);
    }
    file.written += static_cast<int64_t>(bytes.size());
    // Starts writing back what has piled up, so that the sync before the download reports
    // success has little left to wait for. Only a hint: that sync is the guarantee.
    if (file.writtenBack > file.written)
        file.writtenBack = 0;  // the file started over
    if (file.written - file.writtenBack >= kWriteBackBytes) {
        ::sync_file_range(fd, file.writtenBack, file.written - file.writtenBack, SYNC_FILE_RANGE_WRITE);
        file.writtenBack = file.written;
    }
    return true;
}

Finished FinishPartial(PartialFile& f, const std::string& transferError, FailureKind transferKind,
                       bool clear) {
    const DownloadItem& it = *f.item;
    Finished result{transferError, transferKind};
    const int fd = f.fd;
    const int unnamed = f.anonymous ? f.fd : -1;
    f.fd = -1;
    f.anonymous = false;
    std::error_code ec;
    if (f.diskFailed.load(std::memory_order_acquire)) {
        result.disk = true;
        result.error = f.diskError;
        result.kind = f.diskKind;
    } else if (transferError.empty()) {
        const std::string got = f.hash.FinalHex();
        f.hashed = 0;
        if (got != it.Sha256) {
            result.error = "SHA-256 mismatch";
            result.kind = FailureKind::HashMismatch;
            clear = true;
        } else {
            // What is not written back yet starts now, while the name is given: the sync at
            // the end of the download then has little left to wait for.
            ::sync_file_range(fd, f.writtenBack, 0, SYNC_FILE_RANGE_WRITE);
            if (unnamed >= 0) {
                ec = LinkIn(unnamed, it.FinalPath);
            } else {
                fs::rename(it.TempPath, it.FinalPath, ec);
            }
            if (ec) {
                result.disk = true;
                result.error = "cannot move " + it.FileName + " into the cache: " + ec.message();
                result.kind = DiskKindOf(ec.value());
            } else {
                if (f.sidecar)
                    ::unlink(EtagPath(it.TempPath).c_str());
                result.verified = true;
            }
        }
    }
    f.written = f.writtenBack = 0;
    if (fd >= 0)
        ::close(fd);
    if (!result.verified && !result.disk && clear) {
        fs::remove(it.TempPath, ec);
        fs::remove(EtagPath(it.TempPath), ec);
        f.hash.Reset();
        f.hashed = 0;
    }
    return result;
}

CacheSync::~CacheSync() {
    for (const auto& [fd, folder] : _folders)
        ::close(fd);
}

DiskFailure CacheSync::Open(const std::vector<DownloadItem>& items) {
    std::vector<std::string_view> seen;  // compared as text: the items share a few
    std::vector<dev_t> devices;
    for (const auto& item : items) {
        const std::string_view text = FolderOf(item.FinalPath);
        if (std::find(seen.begin(), seen.end(), text) != seen.end())
            continue;
        fs::path folder(text);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            return {"cannot open the folder " + folder.string() + ": " + std::strerror(error), error};
        }
        seen.push_back(text);
        if (std::find(devices.begin(), devices.end(), st.st_dev) != devices.end()) {
            ::close(fd);
            continue;
        }
        devices.push_back(st.st_dev);
        _folders.emplace_back(fd, std::move(folder));
    }
    return {};
}

DiskFailure CacheSync::Sync() {
    for (const auto& [fd, folder] : _folders) {
        if (::syncfs(fd) != 0) {
            const int error = errno;
            return {
                "cannot write the files under " + folder.string() + " to the disk: " + std::strerror(error),
                error};
        }
    }
    return {};
}

}  // namespace assetpkg::detail
