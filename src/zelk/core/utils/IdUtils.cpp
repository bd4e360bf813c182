#include "zelk/core/utils/IdUtils.h"

#include "zelk/core/idgenerators/LockedIdGenerator.h"

namespace zelk::core {
namespace {

LockedIdGenerator& Shared() {
    static LockedIdGenerator generator;
    return generator;
}

}  // namespace

uint32_t IdUtils::GenerateId() { return Shared().GenerateId(); }
void IdUtils::ReturnId(uint32_t id) { Shared().ReturnId(id); }
std::string IdUtils::GenerateUUID() { return Shared().GenerateUUID(); }

}  // namespace zelk::core
