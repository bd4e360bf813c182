// RawNetPackage: a packet whose body is its Data, byte for byte. With the line framing
// each line arrives as one RawNetPackage; with the length prefix each frame body does.
#pragma once

#include <cstdint>
#include <vector>

#include "zelk/core/net/sockets/netpackage/INetPackage.h"

namespace zelk::core {

class RawNetPackage : public INetPackage {
public:
    RawNetPackage() = default;
    /// A packet whose body is `data`.
    explicit RawNetPackage(std::vector<std::uint8_t> data) : Data(std::move(data)) {}

    /// The body, byte for byte (a line without its 0x0A).
    std::vector<std::uint8_t> Data;

    /// The size of Data; throws ArgumentOutOfRangeException above INT32_MAX bytes.
    std::int32_t SerializedSize() const override;
    void Serialize(NetPackageWriter& writer) const override;
    /// Data becomes exactly the `bodySize` bytes of the frame.
    void Deserialize(NetPackageReader& reader, std::int32_t bodySize) override;
};

}  // namespace zelk::core
