/*
 * Forwards each call to the shared generator that LockedIdGenerator::For selects by this class as
 * type argument, so the instances hold no state of their own.
 */
#include "zelk/core/idgenerators/ThreadSafeIdGenerator.h"

#include "zelk/core/idgenerators/LockedIdGenerator.h"

namespace zelk::core {

uint32_t ThreadSafeIdGenerator::GenerateId() {
    return LockedIdGenerator::For<ThreadSafeIdGenerator>().GenerateId();
}
void ThreadSafeIdGenerator::ReturnId(uint32_t id) {
    LockedIdGenerator::For<ThreadSafeIdGenerator>().ReturnId(id);
}
std::string ThreadSafeIdGenerator::GenerateUUID() {
    return LockedIdGenerator::For<ThreadSafeIdGenerator>().GenerateUUID();
}

}  // namespace zelk::core
