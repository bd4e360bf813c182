// NetPackageReader: reads a packet body from the bytes of one received frame. Integers are
// read big-endian. The reader never goes past the frame it was given, so a packet whose
// own length fields claim more than the frame holds fails instead of reading the next one.
//
//   NetPackageReader reader(body);
//   int32_t id = reader.ReadInt32();
//
// Not thread-safe; a reader lives for one Deserialize call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zelk::core {

class NetPackageReader {
public:
    /// Reads from the start of `source`, which must outlive the reader.
    explicit NetPackageReader(std::span<const std::uint8_t> source) : _source(source) {}

    /// The next byte. This and the other reads throw EndOfStreamException, and consume
    /// nothing, when fewer bytes remain than they need.
    std::uint8_t ReadByte();
    /// The next 2 bytes as a big-endian signed integer.
    std::int16_t ReadInt16();
    /// The next 4 bytes as a big-endian signed integer.
    std::int32_t ReadInt32();
    /// The next 4 bytes as a big-endian unsigned integer.
    std::uint32_t ReadUInt32();
    /// `count` bytes as a new array; throws EndOfStreamException when fewer remain.
    std::vector<std::uint8_t> ReadBytes(std::size_t count);

    /// Bytes read so far.
    std::size_t Position() const noexcept { return _position; }
    /// Bytes left in the frame.
    std::size_t Remaining() const noexcept { return _source.size() - _position; }

private:
    std::span<const std::uint8_t> Take(std::size_t count);

    std::span<const std::uint8_t> _source;
    std::size_t _position = 0;
};

}  // namespace zelk::core
