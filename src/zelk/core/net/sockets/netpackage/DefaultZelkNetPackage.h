// DefaultZelkNetPackage: a protocol packet with the body, all integers big-endian,
//   ProtoId (int32) | SessionId (uint32) | L = Data length (int32) | Data (L bytes).
//
//   auto p = std::make_shared<DefaultZelkNetPackage>();
//   p->ProtoId = 7; p->Data = coder.Encode(message); connection->Send(*p);
#pragma once

#include "zelk/core/net/sockets/netpackage/ZelkNetPackage.h"

namespace zelk::core {

class DefaultZelkNetPackage : public ZelkNetPackage {
public:
    /// Bytes ahead of Data: ProtoId, SessionId and the Data length.
    static constexpr std::int32_t HeaderSize = 12;

    std::int32_t SerializedSize() const override;
    void Serialize(NetPackageWriter& writer) const override;
    /// Reads the fields by its own length field L. An L that is negative or larger than
    /// the frame fails (FormatException / EndOfStreamException); bytes of the frame after
    /// Data are left unread.
    void Deserialize(NetPackageReader& reader, std::int32_t bodySize) override;
};

}  // namespace zelk::core
