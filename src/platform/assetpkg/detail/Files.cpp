/*
 * Reads whole files into memory, writes bytes out, and compares paths and names as text. The
 * functions share no state and need no call order. The manifest scan reads through the capped
 * reader, so its checks hold for each manifest too. The capped reader closes the descriptor it
 * opens, while `WriteAll` leaves its caller's open.
 */
#include "platform/assetpkg/detail/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/base/DurableFile.h"

namespace assetpkg::detail {

// Neither read nor write goes through a link: a link planted under a cache name is not
// where the package's files are (it could point anywhere the user can write).
std::optional<std::string> ReadFileCapped(const std::filesystem::path& file, int64_t maxBytes) {
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the S_ISREG
    // check then turns it away.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // A file that shrank after the fstat comes up short and gives nullopt, not a partial text;
        // an empty file gives an empty string.
        if (done == bytes.size())
            text = std::move(bytes);
    }
    ::close(fd);
    return text;
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the caller to report.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes, std::string* error) {
    // `error` is dereferenced here, so it must not be null.
    return platformbase::WriteFileAtomically(file, bytes, *error);
}

std::vector<std::string> ReadPublishedManifests(const std::filesystem::path& folder,
                                                const std::string& package) {
    std::vector<std::string> texts;
    const std::string prefix = package + "_";
    std::error_code ec;
    // A folder that cannot be opened gives an empty list; an error midway ends the scan and keeps
    // what was read.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".json"))
            continue;
        if (auto text = ReadFileCapped(it->path(), 16 << 20))
            texts.push_back(std::move(*text));
    }
    return texts;
}

// The view points into `file`'s own text, so it is valid only while that path lives unchanged.
std::string_view FolderOf(const std::filesystem::path& file) noexcept {
    const std::string_view text = file.native();
    const std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // "/a/b" gives "/a"; for "/a" the slash is at 0 and is kept, giving "/".
    return slash == 0 ? text.substr(0, 1) : text.substr(0, slash);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) noexcept {
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The casts matter because `tolower` is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

}  // namespace assetpkg::detail
