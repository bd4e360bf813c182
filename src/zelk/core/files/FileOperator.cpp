#include "zelk/core/files/FileOperator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>
#include <type_traits>
#include <utility>

#include "zelk/core/base/Exception.h"
#include "zelk/core/files/detail/TextDecoding.h"
#include "zelk/core/log/Log.h"

namespace zelk::core {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void ThrowIo(std::string_view what, const std::string& path, int error) {
    throw IOException(std::string(what) + " '" + path + "': " + std::system_category().message(error));
}

void RequirePath(const std::string& path) {
    if (path.empty())
        throw ArgumentException("The path is empty.");
}

// Tells a plainly missing file from a broken path, since both give ENOENT. A bare name such as
// "a.txt" has an empty parent and is checked against the working directory.
bool ParentIsDirectory(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    if (parent.empty())
        parent = ".";
    std::error_code ec;
    return fs::is_directory(parent, ec);
}

// Runs `body` inside the error guard: any error is logged and becomes the empty result.
template <class Body>
auto Guarded(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("Unknown file error");
    }
    // The return type is that of `body`, so this is false for the bool operations and nullopt for
    // the optional ones.
    return {};
}

// Sole owner of a descriptor; -1 means nothing is held. The destructor closes on every exit path,
// exceptions included, but drops the close error, so writers call Close themselves.
class Fd {
public:
    explicit Fd(int fd) : _fd(fd) {}
    ~Fd() {
        if (_fd >= 0)
            ::close(_fd);
    }
    Fd(Fd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return _fd; }
    /// Closes now and reports the close error, which can be the first sign of a failed write.
    int Close() {
        // The member becomes -1 before the result is known, so the destructor cannot close the
        // same number again after another thread has been given it.
        const int rc = ::close(std::exchange(_fd, -1));
        return rc == 0 ? 0 : errno;
    }

private:
    int _fd;
};

std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) {
    RequirePath(path);
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        if (error == ENOENT && ParentIsDirectory(path))
            return std::nullopt;  // plain "not found"
        ThrowIo("Could not open file", path, error);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        ThrowIo("Could not read file", path, errno);
    if (S_ISDIR(st.st_mode))
        ThrowIo("Could not read file", path, EISDIR);
    std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
    size_t used = 0;
    for (;;) {
        if (used == data.size())
            data.resize(data.size() + std::size_t{64} * 1024);  // file grew or size unknown
        const ssize_t n = ::read(fd.Get(), data.data() + used, data.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowIo("Could not read file", path, errno);
        if (n == 0)
            break;
        used += static_cast<size_t>(n);
    }
    data.resize(used);
    return data;
}

// Writes all of `data` to the open `fd`, flushes it to the device when asked and closes it.
void WriteAndClose(Fd& fd, const std::string& path, std::span<const uint8_t> data, bool flush) {
    for (size_t done = 0; done < data.size();) {
        // write may accept fewer bytes than asked, so each round continues from `done`.
        const ssize_t n = ::write(fd.Get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowIo("Could not write file", path, errno);
        done += static_cast<size_t>(n);
    }
    // The flush needs the open descriptor and must precede the close; a caller that renames the
    // file afterwards relies on the content already being on the device.
    if (flush && ::fsync(fd.Get()) != 0)
        ThrowIo("Could not flush file", path, errno);
    if (const int error = fd.Close(); error != 0)
        ThrowIo("Could not write file", path, error);
}

bool WriteAll(const std::string& path, std::span<const uint8_t> data) {
    RequirePath(path);
    // O_TRUNC discards the old content on opening, so a write error later leaves a partial file;
    // WriteTempFileFor with MoveFile avoids that. The mode 0666 is reduced by the process's umask.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.Get() < 0)
        ThrowIo("Could not open file for writing", path, errno);
    WriteAndClose(fd, path, data, false);
    return true;
}

// Creates a file named "<target>.<random>.tmp" that did not exist before (O_EXCL), trying
// new names while one is taken. Sets `path` to the name it created.
Fd CreateUniqueBeside(const std::string& target, std::string& path) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(".xxxxxxxx.tmp");
        // Overwrites the eight x characters at indexes 1 to 8, leaving the dots and "tmp" alone.
        // sizeof counts the terminating null, hence the minus one, which gives 36 possible
        // characters.
        for (size_t i = 1; i <= 8; ++i)
            suffix[i] = kDigits[random() % (sizeof kDigits - 1)];
        path = target + suffix;
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.Get() >= 0)
            return fd;
        // Only a taken name is worth another attempt; a missing directory or denied access would
        // fail the same way each time.
        if (errno != EEXIST)
            ThrowIo("Could not create a temporary file", path, errno);
    }
    ThrowIo("Could not create a temporary file", target + ".*.tmp", EEXIST);
}

std::optional<std::string> WriteTemp(const std::string& target, std::span<const uint8_t> data) {
    RequirePath(target);
    std::string path;
    // Stays outside the try block: if creation fails there is no file of ours to remove.
    Fd fd = CreateUniqueBeside(target, path);
    try {
        // The replacement keeps the target's permission bits (a private file stays private).
        struct stat st {};
        // A missing target is no error, and the new file then keeps its creation mode. The mask
        // drops the file type bits, so 0100600 becomes 0600, and fchmod is not subject to the
        // umask. It runs before any data is written, so the content is never exposed under wider
        // permissions than the target's.
        if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::fchmod(fd.Get(), st.st_mode & 07777) != 0) {
            ThrowIo("Could not set the mode of", path, errno);
        }
        WriteAndClose(fd, path, data, true);
    } catch (...) {
        ::unlink(path.c_str());
        // Rethrown after the temporary file is removed, so that Guarded can log the original
        // error.
        throw;
    }
    return path;
}

// Makes a rename in `path`'s directory durable. Best effort: not every file system
// supports syncing a directory, and the rename itself has already happened.
void SyncParentDirectory(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    if (parent.empty())
        parent = ".";
    Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        (void)::fsync(dir.Get());
}

}  // namespace

bool FileOperator::CreateDirectory(const std::string& path) {
    return Guarded([&] {
        RequirePath(path);
        std::error_code ec;
        fs::create_directories(path, ec);
        // Checking the result as well catches a path that exists but is not a directory; with no
        // error code set, that is reported as EEXIST.
        if (ec || !fs::is_directory(path, ec))
            ThrowIo("Could not create directory", path, ec ? ec.value() : EEXIST);
        return true;
    });
}

bool FileOperator::CreateFile(const std::string& path) {
    return Guarded([&] {
        RequirePath(path);
        // O_EXCL makes the existence test and the creation one step, so two concurrent callers
        // cannot both succeed.
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.Get() >= 0)
            return fd.Close() == 0;
        const int error = errno;
        std::error_code ec;
        if (error == EEXIST && !fs::is_directory(path, ec))
            return false;  // an existing file stays as it is
        ThrowIo("Could not create file", path, error);
    });
}

bool FileOperator::DeleteDirectory(const std::string& path, bool recursive) {
    return Guarded([&] {
        RequirePath(path);
        std::error_code ec;
        // symlink_status does not follow links, so a link to a directory is refused here rather
        // than deleted.
        if (!fs::is_directory(fs::symlink_status(path, ec)))
            ThrowIo("Could not find directory", path, ENOENT);
        if (recursive) {
            fs::remove_all(path, ec);
        } else {
            // Fails on a directory that still has entries, which is what makes `recursive`
            // necessary.
            fs::remove(path, ec);
        }
        if (ec)
            ThrowIo("Could not delete directory", path, ec.value());
        return true;
    });
}

bool FileOperator::DeleteFile(const std::string& path) {
    return Guarded([&] {
        RequirePath(path);
        if (::unlink(path.c_str()) == 0)
            return true;
        const int error = errno;
        // The file is already gone, which is the wanted outcome; a missing parent directory still
        // counts as an error.
        if (error == ENOENT && ParentIsDirectory(path))
            return true;
        ThrowIo("Could not delete file", path, error);
    });
}

bool FileOperator::IsDirectoryExist(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool FileOperator::IsFileExist(const std::string& path) {
    std::error_code ec;
    // On an error the status has type none, for which exists is false. Links are followed, so a
    // dangling link counts as absent, while devices and pipes count as files.
    const auto status = fs::status(path, ec);
    return !path.empty() && fs::exists(status) && !fs::is_directory(status);
}

std::optional<std::vector<uint8_t>> FileOperator::ReadFile(const std::string& path) {
    return Guarded([&] { return ReadAll(path); });
}

std::optional<std::string> FileOperator::ReadFileString(const std::string& path) {
    // The explicit return type is needed because a bare nullopt return would not deduce to an
    // optional.
    return Guarded([&]() -> std::optional<std::string> {
        auto bytes = ReadAll(path);
        if (!bytes)
            return std::nullopt;
        return detail::DecodeText(*bytes);
    });
}

bool FileOperator::WriteFile(const std::string& path, std::span<const uint8_t> data) {
    return Guarded([&] { return WriteAll(path, data); });
}

bool FileOperator::WriteFile(const std::string& path, std::string_view data) {
    // Reinterprets the characters as bytes without copying; the length comes from the view, so
    // embedded null characters are written too.
    return WriteFile(path, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

std::optional<std::string> FileOperator::WriteTempFileFor(const std::string& target,
                                                          std::span<const uint8_t> data) {
    return Guarded([&] { return WriteTemp(target, data); });
}

bool FileOperator::MoveFile(const std::string& source, const std::string& target) {
    return Guarded([&] {
        RequirePath(source);
        RequirePath(target);
        // rename cannot cross file systems, so both paths must be on the same one; otherwise it
        // fails and the source stays in place.
        if (::rename(source.c_str(), target.c_str()) != 0)
            ThrowIo("Could not move file to '" + target + "'", source, errno);
        // Must follow the rename, since it is the changed directory entry that has to reach the
        // device. Its failure does not change the result.
        SyncParentDirectory(target);
        return true;
    });
}

}  // namespace zelk::core
