// INetPackage: one packet that writes and reads its own body. The framing around the body
// (length prefix or line end) belongs to the package serializer, not to the packet.
//
// A packet object is used by one thread at a time; received packets are handed to the
// receive callback as shared pointers and then belong to the callback's owner.
#pragma once

#include <cstdint>

#include "zelk/core/net/sockets/netpackage/NetPackageReader.h"
#include "zelk/core/net/sockets/netpackage/NetPackageWriter.h"

namespace zelk::core {

class INetPackage {
public:
    virtual ~INetPackage() = default;

    /// The body length in bytes; `Serialize` writes exactly this many.
    virtual std::int32_t SerializedSize() const = 0;
    /// Writes the body.
    virtual void Serialize(NetPackageWriter& writer) const = 0;
    /// Reads the body from a reader over exactly the `bodySize` bytes the framing found.
    virtual void Deserialize(NetPackageReader& reader, std::int32_t bodySize) = 0;
};

}  // namespace zelk::core
