/*
 * Integer and block reads get their bytes from Take, which compares the count with what remains
 * before it moves the position, so a failed read leaves the reader where it was. Integers are put
 * together from single bytes by shifts, so the result does not depend on the machine's byte order.
 */
#include "zelk/core/net/sockets/netpackage/NetPackageReader.h"

#include "zelk/core/base/Exception.h"

namespace zelk::core {

std::span<const std::uint8_t> NetPackageReader::Take(std::size_t count) {
    if (count > Remaining()) {
        throw EndOfStreamException("Unable to read beyond the end of the stream.");
    }
    auto part = _source.subspan(_position, count);
    _position += count;
    return part;
}

std::uint8_t NetPackageReader::ReadByte() {
    return Take(1)[0];
}

std::int16_t NetPackageReader::ReadInt16() {
    auto in = Take(2);
    // FF FE gives 0xFFFE, which the signed cast turns into -2.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((in[0] << 8) | in[1]));
}

std::int32_t NetPackageReader::ReadInt32() {
    return static_cast<std::int32_t>(ReadUInt32());
}

std::uint32_t NetPackageReader::ReadUInt32() {
    auto in = Take(4);
    return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) |
           std::uint32_t{in[3]};
}

std::vector<std::uint8_t> NetPackageReader::ReadBytes(std::size_t count) {
    auto in = Take(count);
    return {in.begin(), in.end()};
}

}  // namespace zelk::core
