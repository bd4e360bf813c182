// DefaultNetPackageSerializer: length-prefixed frames. A frame is N, the body length, as a
// big-endian signed integer of W = 2 or 4 bytes, followed by the N body bytes.
//
//   DefaultNetPackageSerializer s(std::make_shared<DefaultZelkNetPackageFactory>(), 4);
//   auto frame = s.Serialize(package);   // 00 00 00 0F | body
//
// A declared length that is negative or above `maxBodySize` (16 MiB unless set) is
// malformed input and throws FormatException, so a peer cannot make the receiver buffer
// without bound. Thread safety as INetPackageSerializer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zelk/core/net/sockets/detail/DefaultInitAllocator.h"
#include "zelk/core/net/sockets/netpackage/INetPackageFactory.h"
#include "zelk/core/net/sockets/netpackageserializer/INetPackageSerializer.h"

namespace zelk::core {

class DefaultNetPackageSerializer final : public INetPackageSerializer {
public:
    /// The default largest body a frame may declare: 16 MiB.
    static constexpr std::int32_t DefaultMaxBodySize = 16 * 1024 * 1024;

    /// Throws ArgumentNullException for a null factory, ArgumentException "Invalid
    /// bodyLengthValueSize, need 2 or 4" for another W, ArgumentOutOfRangeException for a
    /// negative `maxBodySize`.
    DefaultNetPackageSerializer(std::shared_ptr<INetPackageFactory> netPackageFactory,
                                int bodyLengthValueSize, std::int32_t maxBodySize = DefaultMaxBodySize);

    /// Checks the constructor's arguments without making a serializer.
    static void ValidateSettings(const INetPackageFactory* netPackageFactory, int bodyLengthValueSize,
                                 std::int32_t maxBodySize);

    std::vector<std::shared_ptr<INetPackage>> Deserialize(std::span<const std::uint8_t> data) override;
    /// Throws ArgumentOutOfRangeException when W = 2 and the body is longer than 32767.
    std::vector<std::uint8_t> Serialize(const INetPackage& package) override;
    void SerializeInto(const INetPackage& package, std::vector<std::uint8_t>& frame) override;
    void SerializeBorrowing(const INetPackage& package, std::vector<std::uint8_t>& frame,
                            NetPackageWriter::BorrowedRuns& borrowed) override;
    /// The missing part of a held frame of up to 1 MiB whose length prefix is in.
    std::span<std::uint8_t> ReceiveSpace(std::size_t minimum) override;
    std::vector<std::shared_ptr<INetPackage>> CommitReceived(std::size_t count) override;

private:
    /// SerializeInto, borrowing into `borrowed` when it is given.
    void FrameInto(const INetPackage& package, std::vector<std::uint8_t>& frame,
                   NetPackageWriter::BorrowedRuns* borrowed);
    /// Reads every complete frame at the front of `bytes` into `out`; returns the number
    /// of bytes consumed.
    std::size_t ReadFrames(std::span<const std::uint8_t> bytes,
                           std::vector<std::shared_ptr<INetPackage>>& out);
    /// The full size of the held frame once its length prefix is in, else the prefix size.
    std::size_t HeldFrameSize() const;
    std::int32_t ReadBodyLength(const std::uint8_t* at) const;
    /// Feeds the front of `data` to the frame held back from earlier calls until that frame
    /// is complete (and read into `out`) or `data` is used up; returns the bytes taken.
    std::size_t CompleteHeldFrame(std::span<const std::uint8_t> data,
                                  std::vector<std::shared_ptr<INetPackage>>& out);

    std::shared_ptr<INetPackageFactory> _netPackageFactory;
    int _bodyLengthValueSize;
    std::int32_t _maxBodySize;
    /// The bytes of the one incomplete frame at the end of what was received so far.
    std::vector<std::uint8_t, detail::DefaultInitAllocator<std::uint8_t>> _receiveStream;
    /// How much of the held frame was in before the last ReceiveSpace.
    std::size_t _heldBeforeSpace = 0;
};

}  // namespace zelk::core
