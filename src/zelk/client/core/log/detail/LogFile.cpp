/*
 * Keeps a log as an append-only file on raw POSIX descriptors. Opening decides once whether the
 * existing file must be moved to the backup; from then on each record goes straight to the kernel,
 * and a partly written one is truncated away. Reads share one positioned loop, whether they use
 * the open descriptor or one opened just for the call. Failures to open, rotate or read throw,
 * while a refused record comes back as an error number so that logging can go on.
 */
#include "zelk/client/core/log/detail/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zelk/core/base/Exception.h"

namespace zelk::client::detail {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what, const std::string& path) {
    throw core::IOException(what + " '" + path + "': " + std::strerror(errno));
}

int64_t LengthOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Loops because pread may return fewer bytes than asked; an interrupted call is retried, and
// reaching the end early is an error, not a short result.
void PreadAll(int fd, const std::string& path, int64_t offset, std::span<uint8_t> into) {
    size_t done = 0;
    while (done < into.size()) {
        const ssize_t n =
            ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowErrno("Cannot read", path);
        if (n == 0)
            throw core::EndOfStreamException("The file '" + path + "' ended before the expected length");
        done += static_cast<size_t>(n);
    }
}

}  // namespace

LogFile::LogFile(std::string path, const std::string& backupPath, int64_t maxSize) : _path(std::move(path)) {
    _fd = OpenForAppend();
    // With a limit of 100, a 99-byte file is kept and a 100-byte one rotated. An unreadable length
    // (-1) counts as below a positive limit.
    if (LengthOf(_fd) < maxSize)
        return;
    ::close(_fd);
    _fd = -1;
    if (std::rename(_path.c_str(), backupPath.c_str()) != 0)
        ThrowErrno("Cannot move the log file to", backupPath);
    _rotated = true;
    _fd = OpenForAppend();
}

LogFile::~LogFile() {
    if (_fd >= 0)
        ::close(_fd);
}

int LogFile::OpenForAppend() const {
    const int fd = ::open(_path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowErrno("Cannot open the log file", _path);
    return fd;
}

int LogFile::Append(std::string_view record) {
    std::string withLineBreak;
    std::string_view text = record;
    if (_midLine) {  // the last record could not be cut back: start on a fresh line
        withLineBreak.reserve(record.size() + 1);
        withLineBreak += '\n';
        withLineBreak += record;
        text = withLineBreak;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(_fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without setting errno is reported as EIO, since 0 would
            // mean success.
            const int error = n < 0 ? errno : EIO;
            if (written > 0)
                CutBack(written);
            return error;
        }
        written += static_cast<size_t>(n);
    }
    _midLine = false;
    return 0;
}

// Counts on the refused bytes being the last in the file, so appends must not overlap;
// LogRecordWriter makes them under its lock. If 30 bytes of a record reached a 1000-byte file,
// 1030 is cut to 1000.
void LogFile::CutBack(size_t written) {
    const int64_t length = LengthOf(_fd);
    const auto part = static_cast<int64_t>(written);
    if (length >= part && ::ftruncate(_fd, static_cast<off_t>(length - part)) == 0)
        return;
    _midLine = true;
}

int64_t LogFile::Length() const {
    return LengthOf(_fd);
}

void LogFile::ReadAt(int64_t offset, std::span<uint8_t> into) const {
    PreadAll(_fd, _path, offset, into);
}

int64_t LogFile::FileLength(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

void LogFile::ReadFileAt(const std::string& path, int64_t offset, std::span<uint8_t> into) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        ThrowErrno("Cannot open", path);
    try {
        PreadAll(fd, path, offset, into);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

}  // namespace zelk::client::detail
