// Process-wide ids and UUIDs from static calls, from any thread. IdUtils keeps its own
// generator and lock, separate from ThreadSafeIdGenerator's id space.
//
//   uint32_t id = IdUtils::GenerateId();  ...  IdUtils::ReturnId(id);
#pragma once

#include <cstdint>
#include <string>

namespace zelk::core {

class IdUtils {
public:
    /// A fresh process-wide id, never 0 and never one still in use. Any thread.
    static uint32_t GenerateId();
    /// Frees `id`; it comes back only after the counter wraps. An id not in use is ignored.
    static void ReturnId(uint32_t id);
    /// A random UUID as 32 lower-case hexadecimal digits.
    static std::string GenerateUUID();
};

}  // namespace zelk::core
