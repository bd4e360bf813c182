#include "platform/coderuntime/detail/MemoryFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/coderuntime/CodeRuntimeException.h"

namespace coderuntime::detail {
namespace {

constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

std::function<void(int)>& AfterWriteHook() {
    static std::function<void(int)> hook;
    return hook;
}

[[noreturn]] void Fail(const char* what) {
    throw ModuleLoadException(ModuleLoadFailure::System, std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

MemoryFile::MemoryFile(std::span<const uint8_t> bytes) : _size(bytes.size()) {
    _fd = ::memfd_create("coderuntime-module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (_fd < 0)
        Fail("memfd_create failed");
    try {
        for (size_t written = 0; written < bytes.size();) {
            const ssize_t n = ::write(_fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                Fail("Writing the module to its memory file failed");
            written += static_cast<size_t>(n);
        }
        if (const auto& hook = AfterWriteHook())
            hook(_fd);
        if (::fcntl(_fd, F_ADD_SEALS, kSeals) != 0)
            Fail("Sealing the module's memory file failed");
        if ((::fcntl(_fd, F_GET_SEALS) & kSeals) != kSeals)
            Fail("The module's memory file is not sealed");
        // The size as the file has it now that nothing can change it: the mapping, not
        // the caller's bytes, is what gets checked.
        const off_t end = ::lseek(_fd, 0, SEEK_END);
        if (end < 0)
            Fail("Measuring the module's memory file failed");
        _size = static_cast<size_t>(end);
        if (_size != 0) {
            void* map = ::mmap(nullptr, _size, PROT_READ, MAP_SHARED, _fd, 0);
            if (map == MAP_FAILED)
                Fail("Mapping the module's memory file failed");
            _map = static_cast<const uint8_t*>(map);
        }
    } catch (...) {
        ::close(_fd);
        throw;
    }
}

MemoryFile::~MemoryFile() {
    if (_map != nullptr)
        ::munmap(const_cast<uint8_t*>(_map), _size);
    if (!_keep)
        ::close(_fd);
}

std::string MemoryFile::Path() const {
    return "/proc/self/fd/" + std::to_string(_fd);
}

void MemoryFile::SetAfterWriteHookForTesting(std::function<void(int fd)> hook) {
    AfterWriteHook() = std::move(hook);
}

}  // namespace coderuntime::detail
