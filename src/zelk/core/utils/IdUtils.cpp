/*
 * Passes each call to the locked generator selected by the IdUtils type, so an id drawn here must
 * be returned here.
 */
#include "zelk/core/utils/IdUtils.h"

#include "zelk/core/idgenerators/LockedIdGenerator.h"

namespace zelk::core {

uint32_t IdUtils::GenerateId() {
    return LockedIdGenerator::For<IdUtils>().GenerateId();
}
void IdUtils::ReturnId(uint32_t id) {
    LockedIdGenerator::For<IdUtils>().ReturnId(id);
}
std::string IdUtils::GenerateUUID() {
    return LockedIdGenerator::For<IdUtils>().GenerateUUID();
}

}  // namespace zelk::core
