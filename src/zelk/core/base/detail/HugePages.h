// Asks the kernel to back a large block of fresh memory with huge pages where it can, so
// that filling it takes a few hundred page faults instead of tens of thousands: a table
// of a million records is written once, right after it is allocated.
//
//   records.reserve(count);
//   detail::AdviseHugePages(records.data(), records.capacity() * sizeof(Record));
//
// Only a hint: on systems without transparent huge pages, or for blocks too small to hold
// one, nothing happens. Safe from any thread.
#pragma once

#include <cstddef>

namespace zelk::core::detail {

void AdviseHugePages(void* data, size_t bytes) noexcept;

}  // namespace zelk::core::detail
