// One CommonIdGenerator behind one lock: the shared state of ThreadSafeIdGenerator and
// of IdUtils (each keeps its own, so their id spaces are separate). Any thread.
#pragma once

#include <mutex>

#include "zelk/core/idgenerators/CommonIdGenerator.h"

namespace zelk::core {

class LockedIdGenerator {
public:
    /// The process-wide generator of `Owner`: one per owning class.
    template <class Owner>
    static LockedIdGenerator& For() {
        static LockedIdGenerator generator;
        return generator;
    }

    /// The next free id of this generator (never 0), under its lock.
    uint32_t GenerateId() {
        std::lock_guard lock(_lock);
        return _idGenerator.GenerateId();
    }
    /// Frees `id` for reuse after the counter wraps; an id not in use is ignored.
    void ReturnId(uint32_t id) {
        std::lock_guard lock(_lock);
        _idGenerator.ReturnId(id);
    }
    /// A random UUID as 32 lower-case hexadecimal digits.
    std::string GenerateUUID() {
        std::lock_guard lock(_lock);
        return _idGenerator.GenerateUUID();
    }

private:
    std::mutex _lock;
    CommonIdGenerator _idGenerator;
};

}  // namespace zelk::core
