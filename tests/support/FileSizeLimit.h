// Caps the size of the files this process may write (RLIMIT_FSIZE) while the object
// lives, so that a write fails part-way as on a full device, also for root. SIGXFSZ is
// ignored meanwhile: the write returns EFBIG instead of ending the process. The limit is
// process-wide: use it only where no other thread writes files.
//
//   { test::FileSizeLimit limit(16); storage.Save(path, big); }   // the save fails
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <stdexcept>

namespace zelk::core::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &_saved) != 0)
            throw std::runtime_error("getrlimit failed");
        rlimit limited = _saved;
        limited.rlim_cur = bytes;
        _handler = std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0)
            throw std::runtime_error("setrlimit failed");
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _saved{};
    void (*_handler)(int) = SIG_DFL;
};

}  // namespace zelk::core::test
