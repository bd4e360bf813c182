#include "zelk/core/idgenerators/CommonIdGenerator.h"

#include <array>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "zelk/core/base/Exception.h"
#include "zelk/core/log/Log.h"

namespace zelk::core {
namespace {

// 0 means "no id" to callers, so the counter never stops on it.
uint32_t Next(uint32_t id) { return id == UINT32_MAX ? 1u : id + 1u; }

}  // namespace

CommonIdGenerator::CommonIdGenerator(uint32_t lastId, const std::vector<uint32_t>& usedIds)
    : _idGenerator(lastId) {
    for (uint32_t id : usedIds) _usedIds.Insert(id);
}

uint32_t CommonIdGenerator::GenerateId() {
    _idGenerator = Next(_idGenerator);
    if (_usedIds.Size() >= WarningUsedCount && Log::IsLogEnabled(ELogLevel::Warning)) {
        Log::Warning(fmt::format("CommonIdGenerator used id count >= 50000, now: {}", _usedIds.Size()));
    }
    while (_usedIds.Contains(_idGenerator)) _idGenerator = Next(_idGenerator);
    _usedIds.Insert(_idGenerator);
    return _idGenerator;
}

void CommonIdGenerator::ReturnId(uint32_t id) { _usedIds.Erase(id); }

std::string CommonIdGenerator::GenerateUUID() { return NewUUID(); }

std::string CommonIdGenerator::NewUUID() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw InvalidOperationException("The secure random source is unavailable.");
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = kHex[bytes[i] >> 4];
        text[2 * i + 1] = kHex[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace zelk::core
