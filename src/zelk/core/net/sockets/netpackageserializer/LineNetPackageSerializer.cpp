#include "zelk/core/net/sockets/netpackageserializer/LineNetPackageSerializer.h"

#include <cstring>
#include <limits>
#include <string>

#include "zelk/core/base/Exception.h"

namespace zelk::core {

LineNetPackageSerializer::LineNetPackageSerializer(std::shared_ptr<INetPackageFactory> netPackageFactory,
                                                   std::int32_t maxLineSize)
    : _netPackageFactory(std::move(netPackageFactory)), _maxLineSize(maxLineSize) {
    ValidateSettings(_netPackageFactory.get(), maxLineSize);
}

void LineNetPackageSerializer::ValidateSettings(const INetPackageFactory* netPackageFactory,
                                                std::int32_t maxLineSize) {
    if (netPackageFactory == nullptr)
        throw ArgumentNullException("netPackageFactory");
    if (maxLineSize < 0)
        throw ArgumentOutOfRangeException("maxLineSize must not be negative");
}

std::vector<std::uint8_t> LineNetPackageSerializer::Serialize(const INetPackage& package) {
    std::vector<std::uint8_t> frame;
    SerializeInto(package, frame);
    return frame;
}

void LineNetPackageSerializer::SerializeInto(const INetPackage& package, std::vector<std::uint8_t>& frame) {
    FrameInto(package, frame, nullptr);
}

void LineNetPackageSerializer::SerializeBorrowing(const INetPackage& package,
                                                  std::vector<std::uint8_t>& frame,
                                                  NetPackageWriter::BorrowedRuns& borrowed) {
    FrameInto(package, frame, &borrowed);
}

void LineNetPackageSerializer::FrameInto(const INetPackage& package, std::vector<std::uint8_t>& frame,
                                         NetPackageWriter::BorrowedRuns* borrowed) {
    const std::int32_t bodySize = package.SerializedSize();
    if (bodySize < 0 || bodySize == std::numeric_limits<std::int32_t>::max()) {
        throw ArgumentOutOfRangeException("Package SerializedSize cannot be framed as a line");
    }
    const std::size_t frameSize = static_cast<std::size_t>(bodySize) + 1;
    frame.clear();
    // A borrowing frame of a long body holds little more than the line end.
    if (borrowed == nullptr || frameSize < NetPackageWriter::MinBorrowedRun)
        frame.reserve(frameSize);
    NetPackageWriter writer =
        borrowed ? NetPackageWriter(frame, frameSize, *borrowed) : NetPackageWriter(frame, frameSize);
    package.Serialize(writer);
    if (writer.Remaining() != 1) {
        throw InvalidOperationException("Package wrote fewer bytes than its SerializedSize");
    }
    writer.WriteByte(LineFeed);
}

void LineNetPackageSerializer::CheckLineSize(std::size_t size) const {
    // The limit counts the line without its line feed, and a line of exactly _maxLineSize bytes
    // passes.
    if (size > static_cast<std::size_t>(_maxLineSize)) {
        throw FormatException("Line longer than the limit of " + std::to_string(_maxLineSize) + " bytes");
    }
}

std::shared_ptr<INetPackage> LineNetPackageSerializer::ReadLine(std::span<const std::uint8_t> line) {
    // Also keeps the size within int32 for the cast below.
    CheckLineSize(line.size());
    auto package = _netPackageFactory->CreateNetPackage();
    if (!package)
        throw InvalidOperationException("CreateNetPackage returned null");
    NetPackageReader reader(line);
    package->Deserialize(reader, static_cast<std::int32_t>(line.size()));
    return package;
}

std::vector<std::shared_ptr<INetPackage>> LineNetPackageSerializer::Deserialize(
    std::span<const std::uint8_t> data) {
    std::vector<std::shared_ptr<INetPackage>> packages;
    std::size_t offset = 0;
    while (offset < data.size()) {
        const void* found = std::memchr(data.data() + offset, LineFeed, data.size() - offset);
        if (found == nullptr)
            break;
        const auto end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data.data());
        const auto piece = data.subspan(offset, end - offset);
        if (_receiveStream.empty()) {
            packages.push_back(ReadLine(piece));  // a whole line inside this call: no copy
        } else {
            // With "ab" held and "c", a line feed and "de" received, the piece "c" completes the
            // line "abc", and "de" is held after the loop.
            _receiveStream.insert(_receiveStream.end(), piece.begin(), piece.end());
            packages.push_back(ReadLine(_receiveStream));
            _receiveStream.clear();
        }
        // Steps over the line feed. Two in a row give an empty piece, which still becomes a
        // packet.
        offset = end + 1;
    }
    const auto rest = data.subspan(offset);
    // Tested before the append, so a line whose end never comes cannot grow the stream beyond the
    // limit.
    CheckLineSize(_receiveStream.size() + rest.size());
    _receiveStream.insert(_receiveStream.end(), rest.begin(), rest.end());
    return packages;
}

}  // namespace zelk::core
