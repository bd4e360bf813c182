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
    static uint32_t GenerateId();
    static void ReturnId(uint32_t id);
    static std::string GenerateUUID();
};

}  // namespace zelk::core
