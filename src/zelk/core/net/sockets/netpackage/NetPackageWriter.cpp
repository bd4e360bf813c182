#include "zelk/core/net/sockets/netpackage/NetPackageWriter.h"

#include "zelk/core/base/Exception.h"

namespace zelk::core {

void NetPackageWriter::Append(const std::uint8_t* bytes, std::size_t count) {
    if (count > Remaining()) {
        throw InvalidOperationException("Package wrote more bytes than its SerializedSize");
    }
    // _position counts this writer's bytes alone, so bytes already in the target do not use up
    // capacity.
    _target.insert(_target.end(), bytes, bytes + count);
    _position += count;
}

void NetPackageWriter::WriteByte(std::uint8_t value) {
    Append(&value, 1);
}

void NetPackageWriter::WriteInt16(std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    // -2 has the bits 0xFFFE and goes out as FF FE.
    const std::uint8_t out[2] = {static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    Append(out, sizeof out);
}

void NetPackageWriter::WriteInt32(std::int32_t value) {
    WriteUInt32(static_cast<std::uint32_t>(value));
}

void NetPackageWriter::WriteUInt32(std::uint32_t value) {
    const std::uint8_t out[4] = {static_cast<std::uint8_t>(value >> 24),
                                 static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    Append(out, sizeof out);
}

void NetPackageWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    if (_borrowed == nullptr || bytes.size() < MinBorrowedRun || _borrowed->count == _borrowed->runs.size()) {
        Append(bytes.data(), bytes.size());
        return;
    }
    if (bytes.size() > Remaining()) {
        throw InvalidOperationException("Package wrote more bytes than its SerializedSize");
    }
    _borrowed->runs[_borrowed->count++] = {_target.size(), bytes};
    _position += bytes.size();
}

}  // namespace zelk::core
