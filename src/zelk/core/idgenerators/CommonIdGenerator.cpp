/*
 * Numeric ids come from the counter object together with its set of used ids: generating asks the
 * counter, returning erases from the set. UUIDs are independent of that state and are built from
 * random bytes alone.
 */
#include "zelk/core/idgenerators/CommonIdGenerator.h"

#include <array>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "zelk/core/base/Exception.h"
#include "zelk/core/log/Log.h"

namespace zelk::core {
namespace detail {

void WarnUsedIdCount(size_t usedCount) {
    // Checked first so that the message is not formatted when warnings are off.
    if (Log::IsLogEnabled(ELogLevel::Warning))
        Log::Warning(fmt::format("CommonIdGenerator used id count >= 50000, now: {}", usedCount));
}

}  // namespace detail

CommonIdGenerator::CommonIdGenerator(uint32_t lastId, const std::vector<uint32_t>& usedIds) : _ids(lastId) {
    for (uint32_t id : usedIds)
        _ids.Used().Insert(id);
}

uint32_t CommonIdGenerator::GenerateId() {
    return _ids.Generate();
}

void CommonIdGenerator::ReturnId(uint32_t id) {
    _ids.Used().Erase(id);
}

std::string CommonIdGenerator::GenerateUUID() {
    return NewUUID();
}

std::string CommonIdGenerator::NewUUID() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw InvalidOperationException("The secure random source is unavailable.");
    }
    // Only the high four bits are replaced: 0xAB becomes 0x4B, so the thirteenth digit of the text
    // is 4.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // High nibble first, so byte 0x4B is written as "4b".
        text[2 * i] = kHex[bytes[i] >> 4];
        text[2 * i + 1] = kHex[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace zelk::core
