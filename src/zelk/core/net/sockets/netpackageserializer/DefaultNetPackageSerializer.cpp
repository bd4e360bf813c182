#include "zelk/core/net/sockets/netpackageserializer/DefaultNetPackageSerializer.h"

#include <algorithm>
#include <limits>
#include <string>

#include "zelk/core/base/Exception.h"

namespace zelk::core {
namespace {
constexpr std::size_t kKeptCapacity = std::size_t{256} * 1024;
// A held frame up to this size gets its whole size at once; a larger one grows as it
// arrives, so a peer's claim alone cannot make the receiver allocate much.
constexpr std::size_t kReservedFrame = std::size_t{1024} * 1024;
// Room for the packets of a typical receive, so the list is allocated once.
constexpr std::size_t kExpectedPackages = 16;
}  // namespace

DefaultNetPackageSerializer::DefaultNetPackageSerializer(
    std::shared_ptr<INetPackageFactory> netPackageFactory, int bodyLengthValueSize, std::int32_t maxBodySize)
    : _netPackageFactory(std::move(netPackageFactory)),
      _bodyLengthValueSize(bodyLengthValueSize),
      _maxBodySize(maxBodySize) {
    // Checks the member, since the parameter has been moved from by now.
    ValidateSettings(_netPackageFactory.get(), bodyLengthValueSize, maxBodySize);
}

void DefaultNetPackageSerializer::ValidateSettings(const INetPackageFactory* netPackageFactory,
                                                   int bodyLengthValueSize, std::int32_t maxBodySize) {
    if (netPackageFactory == nullptr)
        throw ArgumentNullException("netPackageFactory");
    if (bodyLengthValueSize != 2 && bodyLengthValueSize != 4) {
        throw ArgumentException("Invalid bodyLengthValueSize, need 2 or 4");
    }
    if (maxBodySize < 0)
        throw ArgumentOutOfRangeException("maxBodySize must not be negative");
}

std::vector<std::uint8_t> DefaultNetPackageSerializer::Serialize(const INetPackage& package) {
    std::vector<std::uint8_t> frame;
    SerializeInto(package, frame);
    return frame;
}

void DefaultNetPackageSerializer::SerializeInto(const INetPackage& package,
                                                std::vector<std::uint8_t>& frame) {
    FrameInto(package, frame, nullptr);
}

void DefaultNetPackageSerializer::SerializeBorrowing(const INetPackage& package,
                                                     std::vector<std::uint8_t>& frame,
                                                     NetPackageWriter::BorrowedRuns& borrowed) {
    FrameInto(package, frame, &borrowed);
}

void DefaultNetPackageSerializer::FrameInto(const INetPackage& package, std::vector<std::uint8_t>& frame,
                                            NetPackageWriter::BorrowedRuns* borrowed) {
    const std::int32_t bodySize = package.SerializedSize();
    if (bodySize < 0)
        throw ArgumentOutOfRangeException("Package SerializedSize must not be negative");
    if (_bodyLengthValueSize == 2 && bodySize > std::numeric_limits<std::int16_t>::max()) {
        throw ArgumentOutOfRangeException(
            "Package body is longer than 32767 bytes, too long for a 2-byte length");
    }
    const std::size_t frameSize =
        static_cast<std::size_t>(_bodyLengthValueSize) + static_cast<std::size_t>(bodySize);
    frame.clear();
    // A borrowing frame of a long body holds little more than the headers.
    if (borrowed == nullptr || frameSize < NetPackageWriter::MinBorrowedRun)
        frame.reserve(frameSize);
    NetPackageWriter writer =
        borrowed ? NetPackageWriter(frame, frameSize, *borrowed) : NetPackageWriter(frame, frameSize);
    if (_bodyLengthValueSize == 2) {
        writer.WriteInt16(static_cast<std::int16_t>(bodySize));
    } else {
        writer.WriteInt32(bodySize);
    }
    package.Serialize(writer);
    if (writer.Remaining() != 0) {
        throw InvalidOperationException("Package wrote fewer bytes than its SerializedSize");
    }
}

std::int32_t DefaultNetPackageSerializer::ReadBodyLength(const std::uint8_t* at) const {
    NetPackageReader reader({at, static_cast<std::size_t>(_bodyLengthValueSize)});
    const std::int32_t length = _bodyLengthValueSize == 2 ? reader.ReadInt16() : reader.ReadInt32();
    if (length < 0) {
        throw FormatException("Negative frame body length " + std::to_string(length));
    }
    if (length > _maxBodySize) {
        throw FormatException("Frame body length " + std::to_string(length) + " exceeds the limit of " +
                              std::to_string(_maxBodySize) + " bytes");
    }
    // The result lies between 0 and _maxBodySize, so callers can cast it to size_t without a sign
    // check.
    return length;
}

std::size_t DefaultNetPackageSerializer::ReadFrames(std::span<const std::uint8_t> bytes,
                                                    std::vector<std::shared_ptr<INetPackage>>& out) {
    const auto prefix = static_cast<std::size_t>(_bodyLengthValueSize);
    std::size_t offset = 0;
    while (bytes.size() - offset >= prefix) {
        const std::int32_t bodySize = ReadBodyLength(bytes.data() + offset);
        // The body is not all here yet, so offset stays at the frame's prefix. With W = 4 and 30
        // bytes, a first body of 15 moves offset to 19; a second prefix that also says 15 finds
        // only 7 bytes after it, and 19 is returned.
        if (bytes.size() - offset - prefix < static_cast<std::size_t>(bodySize))
            break;
        // The packet reads from its own frame only; whatever it leaves unread is skipped,
        // so the next frame always starts where the length prefix says.
        NetPackageReader body(bytes.subspan(offset + prefix, static_cast<std::size_t>(bodySize)));
        auto package = _netPackageFactory->CreateNetPackage();
        if (!package)
            throw InvalidOperationException("CreateNetPackage returned null");
        package->Deserialize(body, bodySize);
        out.push_back(std::move(package));
        offset += prefix + static_cast<std::size_t>(bodySize);
    }
    return offset;
}

std::size_t DefaultNetPackageSerializer::HeldFrameSize() const {
    const auto prefix = static_cast<std::size_t>(_bodyLengthValueSize);
    if (_receiveStream.size() < prefix)
        return prefix;
    return prefix + static_cast<std::size_t>(ReadBodyLength(_receiveStream.data()));
}

std::span<std::uint8_t> DefaultNetPackageSerializer::ReceiveSpace(std::size_t minimum) {
    // Until the prefix is complete the size of the frame is unknown, so these bytes have to come
    // through Deserialize.
    if (_receiveStream.size() < static_cast<std::size_t>(_bodyLengthValueSize))
        return {};
    const std::size_t frame = HeldFrameSize();
    const std::size_t held = _receiveStream.size();
    if (frame > kReservedFrame || frame - held < minimum)
        return {};
    // The resize below hides how much has really arrived, so CommitReceived needs this count. The
    // returned span points into the stream and is valid only until the stream is next resized or
    // cleared.
    _heldBeforeSpace = held;
    _receiveStream.resize(frame);  // uninitialised: the socket writes it next
    return {_receiveStream.data() + held, frame - held};
}

std::vector<std::shared_ptr<INetPackage>> DefaultNetPackageSerializer::CommitReceived(std::size_t count) {
    std::vector<std::shared_ptr<INetPackage>> packages;
    // ReceiveSpace grew the stream to the whole frame; keep what arrived of it.
    _receiveStream.resize(std::min(_heldBeforeSpace + count, _receiveStream.size()));
    // With 100 bytes of a 1000-byte frame held, a count of 300 leaves 400 and no packet is
    // returned; a count of 900 fills the frame and it is read.
    if (_receiveStream.size() == HeldFrameSize()) {
        ReadFrames(_receiveStream, packages);
        _receiveStream.clear();
    }
    return packages;
}

std::size_t DefaultNetPackageSerializer::CompleteHeldFrame(std::span<const std::uint8_t> data,
                                                           std::vector<std::shared_ptr<INetPackage>>& out) {
    const auto prefix = static_cast<std::size_t>(_bodyLengthValueSize);
    std::size_t used = 0;
    while (!_receiveStream.empty() && used < data.size()) {
        const std::size_t wanted = HeldFrameSize();
        if (wanted <= kReservedFrame)
            _receiveStream.reserve(wanted);  // one allocation, no regrowth
        // Never takes bytes past the held frame. With W = 4, 2 bytes held and a body of 15, the
        // first round takes 2 bytes to finish the prefix; HeldFrameSize then gives 19 and the
        // second round takes up to 15 more.
        const std::size_t take = std::min(wanted - _receiveStream.size(), data.size() - used);
        _receiveStream.insert(_receiveStream.end(), data.begin() + static_cast<std::ptrdiff_t>(used),
                              data.begin() + static_cast<std::ptrdiff_t>(used + take));
        used += take;
        // Completeness is tested right after the append, not at the top of the loop, because the
        // loop also ends when data is used up. A body of length 0 is complete as soon as its
        // prefix is.
        if (_receiveStream.size() < prefix || _receiveStream.size() < HeldFrameSize())
            continue;
        ReadFrames(_receiveStream, out);  // exactly the one held frame
        _receiveStream.clear();
    }
    // Runs on each Deserialize call, so it also releases a large buffer that CommitReceived left
    // empty.
    if (_receiveStream.empty() && _receiveStream.capacity() > kKeptCapacity) {
        decltype(_receiveStream)().swap(_receiveStream);  // do not keep a large frame's memory
    }
    return used;
}

std::vector<std::shared_ptr<INetPackage>> DefaultNetPackageSerializer::Deserialize(
    std::span<const std::uint8_t> data) {
    std::vector<std::shared_ptr<INetPackage>> packages;
    packages.reserve(kExpectedPackages);
    // Only a frame that straddles two calls is copied, and only that frame: whole frames
    // are read straight from the received bytes.
    data = data.subspan(CompleteHeldFrame(data, packages));
    if (!_receiveStream.empty())
        return packages;  // everything went into the held frame
    const std::size_t used = ReadFrames(data, packages);
    // ReadFrames stops only at an incomplete prefix or body, so the tail is always less than one
    // frame, which CompleteHeldFrame and ReceiveSpace rely on. Input that ends on a frame boundary
    // leaves the stream empty.
    _receiveStream.assign(data.begin() + static_cast<std::ptrdiff_t>(used), data.end());
    return packages;
}

}  // namespace zelk::core
