#include "zelk/core/net/sockets/netpackage/NetPackageWriter.h"

#include <cstring>

#include "zelk/core/base/Exception.h"

namespace zelk::core {

std::span<std::uint8_t> NetPackageWriter::Take(std::size_t count) {
    if (count > Remaining()) {
        throw InvalidOperationException("Package wrote more bytes than its SerializedSize");
    }
    auto part = _target.subspan(_position, count);
    _position += count;
    return part;
}

void NetPackageWriter::WriteByte(std::uint8_t value) { Take(1)[0] = value; }

void NetPackageWriter::WriteInt16(std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    auto out = Take(2);
    out[0] = static_cast<std::uint8_t>(bits >> 8);
    out[1] = static_cast<std::uint8_t>(bits);
}

void NetPackageWriter::WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }

void NetPackageWriter::WriteUInt32(std::uint32_t value) {
    auto out = Take(4);
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

void NetPackageWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    std::memcpy(Take(bytes.size()).data(), bytes.data(), bytes.size());
}

}  // namespace zelk::core
