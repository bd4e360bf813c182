// INetPackageSerializer: adds and strips the framing of packets on one connection, and
// keeps the bytes of an incomplete frame until the rest arrives.
//
//   auto frame = serializer->Serialize(package);            // one complete frame
//   for (auto& p : serializer->Deserialize(received)) ...   // complete packets, in order
//
// Thread affinity: `Serialize` keeps no state and may run on any thread; `Deserialize`
// changes the receive state and is called by one thread at a time (the connection's
// receive path). Each connection has its own serializer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "zelk/core/net/sockets/netpackage/INetPackage.h"

namespace zelk::core {

class INetPackageSerializer {
public:
    virtual ~INetPackageSerializer() = default;

    /// Takes `data` as newly received bytes and returns the packets it completes (possibly
    /// none). Malformed input throws; the stream cannot be resynchronised after that.
    virtual std::vector<std::shared_ptr<INetPackage>> Deserialize(std::span<const std::uint8_t> data) = 0;
    /// One complete frame holding `package`.
    virtual std::vector<std::uint8_t> Serialize(const INetPackage& package) = 0;
    /// The same frame as Serialize, written over `frame` (whose old contents go) so that a
    /// sender can reuse the arrays of frames already sent. The default assigns Serialize's
    /// result; a serializer that writes into `frame` keeps its memory. If it throws, `frame`
    /// holds no frame.
    virtual void SerializeInto(const INetPackage& package, std::vector<std::uint8_t>& frame) {
        frame = Serialize(package);
    }
    /// Optional, for a sender that writes the frame out before `package` can change: the
    /// frame as SerializeInto writes it, except that long runs the package writes with
    /// WriteBytes may stay in the package's memory, listed in `borrowed` (see
    /// NetPackageWriter). The default borrows nothing.
    virtual void SerializeBorrowing(const INetPackage& package, std::vector<std::uint8_t>& frame,
                                    NetPackageWriter::BorrowedRuns& /*borrowed*/) {
        SerializeInto(package, frame);
    }

    /// Optional, for large frames: when the frame being assembled still misses at least
    /// `minimum` bytes, the room inside the receive state where (part of) the rest goes,
    /// so the connection receives into it directly instead of copying from its own buffer.
    /// Empty, the default, means: receive as usual and call Deserialize.
    virtual std::span<std::uint8_t> ReceiveSpace(std::size_t /*minimum*/) { return {}; }
    /// After `count` bytes were received into the last ReceiveSpace: the packets they
    /// complete. Only called after a non-empty ReceiveSpace.
    virtual std::vector<std::shared_ptr<INetPackage>> CommitReceived(std::size_t count);
};

inline std::vector<std::shared_ptr<INetPackage>> INetPackageSerializer::CommitReceived(
    std::size_t /*count*/) {
    return {};
}

}  // namespace zelk::core
