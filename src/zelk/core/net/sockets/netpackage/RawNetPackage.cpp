/*
 * Copies Data to and from the frame unchanged. No length is written with it, so the body size
 * found by the framing alone tells Deserialize where Data ends.
 */
#include "zelk/core/net/sockets/netpackage/RawNetPackage.h"

#include <limits>

#include "zelk/core/base/Exception.h"

namespace zelk::core {

std::int32_t RawNetPackage::SerializedSize() const {
    if (Data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw ArgumentOutOfRangeException("Package Data is too long to be framed");
    }
    return static_cast<std::int32_t>(Data.size());
}

void RawNetPackage::Serialize(NetPackageWriter& writer) const {
    writer.WriteBytes(Data);
}

void RawNetPackage::Deserialize(NetPackageReader& reader, std::int32_t bodySize) {
    // Checked ahead of the cast, which would turn -1 into a huge count.
    if (bodySize < 0) {
        throw ArgumentOutOfRangeException("bodySize must not be negative");
    }
    Data = reader.ReadBytes(static_cast<std::size_t>(bodySize));
}

}  // namespace zelk::core
