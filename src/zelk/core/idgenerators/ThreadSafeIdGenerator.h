// An id generator that any thread may use. Every instance draws from one shared
// CommonIdGenerator behind one shared lock, so ids are unique across all instances.
#pragma once

#include "zelk/core/idgenerators/IIdGenerator.h"

namespace zelk::core {

class ThreadSafeIdGenerator : public IIdGenerator {
public:
    uint32_t GenerateId() override;
    void ReturnId(uint32_t id) override;
    std::string GenerateUUID() override;
};

}  // namespace zelk::core
