// Hands out ids from a 32-bit counter that only moves forward, skipping ids still in
// use, so a returned id comes back only after the counter has wrapped around to it.
//
//   CommonIdGenerator ids;
//   uint32_t a = ids.GenerateId();   // 1, 2, 3, ...
//   ids.ReturnId(a);                 // a is free, but reused only after a wrap
//
// Not synchronised: one thread at a time (the timer queue owns one per timer). Use
// ThreadSafeIdGenerator or IdUtils from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zelk/core/idgenerators/IIdGenerator.h"
#include "zelk/core/idgenerators/detail/IdCounter.h"

namespace zelk::core {

class CommonIdGenerator : public IIdGenerator {
public:
    /// Live-id count from which every GenerateId() logs a warning (no hard limit).
    static constexpr size_t WarningUsedCount = detail::kWarningUsedIdCount;

    CommonIdGenerator() = default;
    /// Resumes a saved state: the counter at `lastId` (the last id handed out) and
    /// `usedIds` still in use.
    explicit CommonIdGenerator(uint32_t lastId, const std::vector<uint32_t>& usedIds = {});

    uint32_t GenerateId() override;
    void ReturnId(uint32_t id) override;
    std::string GenerateUUID() override;

    /// How many ids are handed out and not yet returned.
    size_t UsedCount() const { return _ids.Used().Size(); }

    /// A random UUID from the operating system's secure random source.
    static std::string NewUUID();

private:
    detail::IdCounter<detail::NoValue> _ids;
};

}  // namespace zelk::core
