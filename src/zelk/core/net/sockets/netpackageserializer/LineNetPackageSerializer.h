// LineNetPackageSerializer: newline-terminated frames. A frame is the body followed by one
// byte 0x0A; no other byte is special (a 0x0D before the 0x0A stays in the body) and no
// text encoding is applied.
//
//   LineNetPackageSerializer s(std::make_shared<RawNetPackageFactory>());
//   s.Deserialize(bytes("ab\ncd"));   // one packet "ab"; "cd" is kept for the next call
//
// An unfinished line longer than `maxLineSize` (16 MiB unless set) is malformed input and
// throws FormatException, so a peer cannot make the receiver buffer without bound.
// Thread safety as INetPackageSerializer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zelk/core/net/sockets/netpackage/INetPackageFactory.h"
#include "zelk/core/net/sockets/netpackageserializer/INetPackageSerializer.h"

namespace zelk::core {

class LineNetPackageSerializer final : public INetPackageSerializer {
public:
    /// The byte that ends every frame.
    static constexpr std::uint8_t LineFeed = 0x0A;
    /// The default longest line, without its 0x0A: 16 MiB.
    static constexpr std::int32_t DefaultMaxLineSize = 16 * 1024 * 1024;

    /// Throws ArgumentNullException for a null factory, ArgumentOutOfRangeException for a
    /// negative `maxLineSize`.
    explicit LineNetPackageSerializer(std::shared_ptr<INetPackageFactory> netPackageFactory,
                                      std::int32_t maxLineSize = DefaultMaxLineSize);

    /// Checks the constructor's arguments without making a serializer.
    static void ValidateSettings(const INetPackageFactory* netPackageFactory, std::int32_t maxLineSize);

    std::vector<std::shared_ptr<INetPackage>> Deserialize(std::span<const std::uint8_t> data) override;
    std::vector<std::uint8_t> Serialize(const INetPackage& package) override;
    void SerializeInto(const INetPackage& package, std::vector<std::uint8_t>& frame) override;
    void SerializeBorrowing(const INetPackage& package, std::vector<std::uint8_t>& frame,
                            NetPackageWriter::BorrowedRuns& borrowed) override;

private:
    /// SerializeInto, borrowing into `borrowed` when it is given.
    void FrameInto(const INetPackage& package, std::vector<std::uint8_t>& frame,
                   NetPackageWriter::BorrowedRuns* borrowed);
    std::shared_ptr<INetPackage> ReadLine(std::span<const std::uint8_t> line);
    void CheckLineSize(std::size_t size) const;

    std::shared_ptr<INetPackageFactory> _netPackageFactory;
    std::int32_t _maxLineSize;
    /// The bytes of the current unfinished line.
    std::vector<std::uint8_t> _receiveStream;
};

}  // namespace zelk::core
