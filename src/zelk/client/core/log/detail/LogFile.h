// The log service's file: opened for appending (created when missing), rotated to one
// backup at open time, written with one system call per record so that nothing waits in a
// buffer when the process dies. A record is written whole or not at all (a write refused
// part-way, disk full or file size limit, is cut back). Reads use positioned I/O and never
// move the write end. A file size limit (RLIMIT_FSIZE) reaches `Append` as EFBIG only when
// the process ignores SIGXFSZ; otherwise the signal ends the process.
//
// Thread affinity: `Append` and the reads may run on any thread at once (each is one or a
// few positioned system calls); the owner serialises them against destruction.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelk::client::detail {

class LogFile {
public:
    /// Opens `path`. When the file is at least `maxSize` bytes long it is first renamed
    /// over `backupPath` (the previous backup is replaced in the same step, so a failed
    /// rename leaves both files as they were) and a new empty file is opened. Throws
    /// IOException when the file cannot be opened or rotated.
    LogFile(std::string path, const std::string& backupPath, int64_t maxSize);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    const std::string& Path() const { return _path; }
    /// True when this open moved the previous file to the backup.
    bool Rotated() const { return _rotated; }

    /// Writes `record` (whole lines) at the end of the file: 0 when it was written whole,
    /// else the error number of the refusal (ENOSPC, EFBIG, ...). A write refused part-way
    /// is cut back to where the record began, so the file still ends with a whole line;
    /// when even that fails, the next record written starts with a line break.
    [[nodiscard]] int Append(std::string_view record);
    /// The current length in bytes (-1 when it cannot be read).
    int64_t Length() const;
    /// Reads exactly `into.size()` bytes from `offset`; throws IOException otherwise.
    void ReadAt(int64_t offset, std::span<uint8_t> into) const;

    /// Same for another file, opened read-only for this call (the backup).
    static int64_t FileLength(const std::string& path);
    static void ReadFileAt(const std::string& path, int64_t offset, std::span<uint8_t> into);

private:
    int OpenForAppend() const;
    /// Removes the `written` bytes of a refused record from the end of the file.
    void CutBack(size_t written);

    std::string _path;
    int _fd = -1;
    bool _rotated = false;
    bool _midLine = false;  // the file may end inside a line
};

}  // namespace zelk::client::detail
