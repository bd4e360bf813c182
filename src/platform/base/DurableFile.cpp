#include "platform/base/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace platformbase {
namespace {

std::string Errno(std::string_view what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Creates "<target>.<random>.tmp", a name that did not exist before (O_EXCL; with
// O_NOFOLLOW a link planted under that name is refused too), so that no real file is ever
// overwritten. Returns the descriptor (or -1 with errno set) and sets
// `temp` to the name.
int CreateUniqueTemp(const std::filesystem::path& target, std::filesystem::path& temp) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(".xxxxxxxx.tmp");
        for (std::size_t i = 1; i <= 8; ++i)
            suffix[i] = kDigits[random() % (sizeof kDigits - 1)];
        temp = target;
        temp += suffix;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;  // errno is EEXIST
}

// Makes the rename itself durable. Failure here does not undo the replacement.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view content, std::string& error) {
    const std::filesystem::path folder = target.parent_path();
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    std::filesystem::path temp;
    const int fd = CreateUniqueTemp(target, temp);
    if (fd < 0) {
        error = Errno("cannot create", temp);
        return false;
    }
    // The replacement keeps the target's permission bits (a private file stays private);
    // a link at the target is not looked through (it is replaced, and its target's bits
    // are not the file's).
    struct stat existing {};
    const bool keptMode = ::lstat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode) ||
                          ::fchmod(fd, existing.st_mode & 07777) == 0;
    const bool written = keptMode && WriteAll(fd, content) && ::fsync(fd) == 0;
    if (!written)
        error = Errno("cannot write", temp);
    if (::close(fd) != 0 && written) {
        error = Errno("cannot close", temp);
        ::unlink(temp.c_str());
        return false;
    }
    if (!written) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = Errno("cannot replace", target);
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return content;
}

}  // namespace platformbase
