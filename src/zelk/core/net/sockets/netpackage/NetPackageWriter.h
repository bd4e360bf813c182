// NetPackageWriter: writes a packet body into the fixed byte range a serializer set aside
// for it. Integers are written big-endian, as the packet formats put them on the wire.
//
//   NetPackageWriter writer(frame.subspan(4));   // the range after the length prefix
//   package.Serialize(writer);                   // writes exactly SerializedSize() bytes
//
// Not thread-safe; a writer lives for one Serialize call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zelk::core {

class NetPackageWriter {
public:
    explicit NetPackageWriter(std::span<std::uint8_t> target) : _target(target) {}

    void WriteByte(std::uint8_t value);
    void WriteInt16(std::int16_t value);
    void WriteInt32(std::int32_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteBytes(std::span<const std::uint8_t> bytes);

    std::size_t Position() const noexcept { return _position; }
    std::size_t Remaining() const noexcept { return _target.size() - _position; }

private:
    /// The next `count` bytes of the target; throws InvalidOperationException when a
    /// package writes more than the size it declared.
    std::span<std::uint8_t> Take(std::size_t count);

    std::span<std::uint8_t> _target;
    std::size_t _position = 0;
};

}  // namespace zelk::core
