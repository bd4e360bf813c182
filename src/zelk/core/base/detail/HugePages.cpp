#include "zelk/core/base/detail/HugePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zelk::core::detail {

void AdviseHugePages(void* data, size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Below a few huge pages the advice saves little and the rounding wastes more.
    constexpr size_t kMinBytes = size_t{8} << 20;
    if (data == nullptr || bytes < kMinBytes)
        return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    // The advice is a hint: a kernel without huge pages refuses it, which changes nothing.
    if (end > begin)
        // NOLINTNEXTLINE(performance-no-int-to-ptr): an address rounded to a page boundary
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace zelk::core::detail
