// NetPackageWriter: appends a frame to a byte array, up to the size the serializer set
// aside for it. Integers are written big-endian, as the packet formats put them on the wire.
//
//   frame.reserve(size);
//   NetPackageWriter writer(frame, size);
//   writer.WriteInt32(bodySize);
//   package.Serialize(writer);               // writes exactly SerializedSize() bytes
//
// Not thread-safe; a writer lives for one Serialize call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zelk::core {

class NetPackageWriter {
public:
    /// Appends to `target`, at most `capacity` bytes in all.
    NetPackageWriter(std::vector<std::uint8_t>& target, std::size_t capacity)
        : _target(target), _capacity(capacity) {}

    /// Appends one byte. This and the other writes throw InvalidOperationException, and
    /// append nothing, when the value would go past `capacity`.
    void WriteByte(std::uint8_t value);
    /// Appends 2 bytes, big-endian.
    void WriteInt16(std::int16_t value);
    /// Appends 4 bytes, big-endian.
    void WriteInt32(std::int32_t value);
    /// Appends 4 bytes, big-endian.
    void WriteUInt32(std::uint32_t value);
    /// Appends the bytes as they are.
    void WriteBytes(std::span<const std::uint8_t> bytes);

    /// Bytes written so far.
    std::size_t Position() const noexcept { return _position; }
    /// Bytes that may still be written.
    std::size_t Remaining() const noexcept { return _capacity - _position; }

private:
    /// Throws InvalidOperationException when a package writes more than it declared.
    void Append(const std::uint8_t* bytes, std::size_t count);

    std::vector<std::uint8_t>& _target;
    std::size_t _capacity;
    std::size_t _position = 0;
};

}  // namespace zelk::core
