// The id generator contract: small unsigned ids for live objects (never 0) and textual
// UUIDs. `CommonIdGenerator` is the single-threaded implementation;
// `ThreadSafeIdGenerator` serialises one shared generator behind a lock.
#pragma once

#include <cstdint>
#include <string>

namespace zelk::core {

class IIdGenerator {
public:
    virtual ~IIdGenerator() = default;

    /// A fresh id, never 0 and never one still in use.
    virtual uint32_t GenerateId() = 0;
    /// Marks `id` as no longer in use (nothing if it was not).
    virtual void ReturnId(uint32_t id) = 0;
    /// A random UUID as 32 lower-case hexadecimal digits, no hyphens or braces.
    virtual std::string GenerateUUID() = 0;
};

}  // namespace zelk::core
