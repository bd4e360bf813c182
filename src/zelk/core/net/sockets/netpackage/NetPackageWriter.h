// NetPackageWriter: appends a frame to a byte array, up to the size the serializer set
// aside for it. Integers are written big-endian, as the packet formats put them on the wire.
//
//   frame.reserve(size);
//   NetPackageWriter writer(frame, size);
//   writer.WriteInt32(bodySize);
//   package.Serialize(writer);               // writes exactly SerializedSize() bytes
//
// A borrowing writer (for a sender that writes the frame out before the package can
// change) leaves long byte runs in the package's memory and lists them instead of copying
// them; the frame is then `target` with the runs put back in their places.
//
// Not thread-safe; a writer lives for one Serialize call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zelk::core {

class NetPackageWriter {
public:
    /// The shortest run of WriteBytes that a borrowing writer leaves where it is.
    static constexpr std::size_t MinBorrowedRun = 2048;

    /// A run of the frame that stays in the writer's source: it goes in front of byte `at`
    /// of the target (at the end when `at` is the target's size).
    struct BorrowedRun {
        /// Where in the target the run belongs.
        std::size_t at = 0;
        /// The bytes, in memory the frame does not own.
        std::span<const std::uint8_t> bytes;
    };
    /// The runs a borrowing writer left in place, in frame order; once they are full, long
    /// runs are copied like short ones.
    struct BorrowedRuns {
        /// The runs; the first `count` are used.
        std::array<BorrowedRun, 4> runs{};
        /// How many runs are used.
        std::size_t count = 0;
    };

    /// Appends to `target`, at most `capacity` bytes in all.
    NetPackageWriter(std::vector<std::uint8_t>& target, std::size_t capacity)
        : _target(target), _capacity(capacity) {}
    /// As above, but runs of at least MinBorrowedRun bytes given to WriteBytes are listed
    /// in `borrowed` (while it has room) instead of copied: they count towards `capacity`
    /// and Position, not towards the target's size.
    NetPackageWriter(std::vector<std::uint8_t>& target, std::size_t capacity, BorrowedRuns& borrowed)
        : _target(target), _capacity(capacity), _borrowed(&borrowed) {}

    /// Appends one byte. This and the other writes throw InvalidOperationException, and
    /// append nothing, when the value would go past `capacity`.
    void WriteByte(std::uint8_t value);
    /// Appends 2 bytes, big-endian.
    void WriteInt16(std::int16_t value);
    /// Appends 4 bytes, big-endian.
    void WriteInt32(std::int32_t value);
    /// Appends 4 bytes, big-endian.
    void WriteUInt32(std::uint32_t value);
    /// Appends the bytes as they are (a borrowing writer may list a long run instead, see
    /// the constructor).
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
    BorrowedRuns* _borrowed = nullptr;
};

}  // namespace zelk::core
