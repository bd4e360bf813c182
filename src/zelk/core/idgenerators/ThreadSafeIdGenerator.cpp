#include "zelk/core/idgenerators/ThreadSafeIdGenerator.h"

#include "zelk/core/idgenerators/LockedIdGenerator.h"

namespace zelk::core {
namespace {

LockedIdGenerator& Shared() {
    static LockedIdGenerator generator;
    return generator;
}

}  // namespace

uint32_t ThreadSafeIdGenerator::GenerateId() { return Shared().GenerateId(); }
void ThreadSafeIdGenerator::ReturnId(uint32_t id) { Shared().ReturnId(id); }
std::string ThreadSafeIdGenerator::GenerateUUID() { return Shared().GenerateUUID(); }

}  // namespace zelk::core
