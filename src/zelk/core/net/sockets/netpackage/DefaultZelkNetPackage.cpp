/*
 * Frames a package as three 32-bit fields, ProtoId, SessionId and the data length, followed by the
 * data; Serialize and Deserialize must keep the same field order.
 */
#include "zelk/core/net/sockets/netpackage/DefaultZelkNetPackage.h"

#include <limits>
#include <string>

#include "zelk/core/base/Exception.h"

namespace zelk::core {

std::int32_t DefaultZelkNetPackage::SerializedSize() const {
    // Leaves room for the header, so the sum returned below cannot overflow int32.
    constexpr auto kMaxData = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - HeaderSize);
    if (Data.size() > kMaxData) {
        throw ArgumentOutOfRangeException("Package Data is too long to be framed");
    }
    return HeaderSize + static_cast<std::int32_t>(Data.size());
}

void DefaultZelkNetPackage::Serialize(NetPackageWriter& writer) const {
    writer.WriteInt32(ProtoId);
    writer.WriteUInt32(SessionId);
    writer.WriteInt32(static_cast<std::int32_t>(Data.size()));
    writer.WriteBytes(Data);
}

void DefaultZelkNetPackage::Deserialize(NetPackageReader& reader, std::int32_t /*bodySize*/) {
    ProtoId = reader.ReadInt32();
    SessionId = reader.ReadUInt32();
    const std::int32_t length = reader.ReadInt32();
    // Checked before the cast, which would turn -1 into the largest size_t. ProtoId and SessionId
    // are already overwritten when this throws.
    if (length < 0) {
        throw FormatException("Negative package data length " + std::to_string(length));
    }
    Data = reader.ReadBytes(static_cast<std::size_t>(length));
}

}  // namespace zelk::core
