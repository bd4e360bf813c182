// Both packet framings fed the same bytes in arbitrary chunks, through the copying path
// (Deserialize) and the zero-copy receive path (ReceiveSpace + CommitReceived). The first
// bytes choose the framing and the chunk sizes.
#include <algorithm>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "zelk/core/net/sockets/netpackage/DefaultZelkNetPackageFactory.h"
#include "zelk/core/net/sockets/netpackage/RawNetPackageFactory.h"
#include "zelk/core/net/sockets/netpackageserializer/DefaultNetPackageSerializer.h"
#include "zelk/core/net/sockets/netpackageserializer/LineNetPackageSerializer.h"

using namespace zelk::core;

// Replays the input as a received stream: one serializer gets it piece by piece, and each packet
// that comes out is serialized again. The low two bits of the first byte choose the serializer and
// bit 4 the receive path, so 0x12 means raw packages over the zero-copy path. The second byte
// seeds the chunk sizes; with just these two bytes the stream is empty and the loop does not run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t chunkSeed = data[1];
    std::span<const uint8_t> input(data + 2, size - 2);

    std::unique_ptr<INetPackageSerializer> serializer;
    // A small limit, so the bound on declared lengths is exercised without big buffers.
    const int32_t limit = 4096;
    switch (mode % 4) {
        case 0:
            serializer = std::make_unique<DefaultNetPackageSerializer>(
                std::make_shared<DefaultZelkNetPackageFactory>(), 2, limit);
            break;
        case 1:
            serializer = std::make_unique<DefaultNetPackageSerializer>(
                std::make_shared<DefaultZelkNetPackageFactory>(), 4, limit);
            break;
        case 2:
            serializer = std::make_unique<DefaultNetPackageSerializer>(
                std::make_shared<RawNetPackageFactory>(), 4, limit);
            break;
        default:
            serializer =
                std::make_unique<LineNetPackageSerializer>(std::make_shared<RawNetPackageFactory>(), limit);
            break;
    }
    const bool zeroCopy = (mode & 0x10) != 0;
    size_t at = 0;
    size_t step = 0;
    // The whole loop sits in one Rejecting, so the first rejection abandons the rest of the
    // stream.
    zelk::fuzz::Rejecting([&] {
        while (at < input.size()) {
            // Sizes run from 1 to 97: a seed of 10 gives 11, 42, 73, then 7, as 103 % 97 = 6. The
            // next line cuts the last chunk to what is left.
            size_t chunk = 1 + ((chunkSeed + 31 * step++) % 97);
            chunk = std::min(chunk, input.size() - at);
            std::vector<std::shared_ptr<INetPackage>> packets;
            // An empty span, whether from the copying mode or from ReceiveSpace, leads to
            // Deserialize. A room smaller than asked shortens the chunk, and the bytes left over
            // go into the next round.
            std::span<uint8_t> room = zeroCopy ? serializer->ReceiveSpace(chunk) : std::span<uint8_t>{};
            if (!room.empty()) {
                chunk = std::min(chunk, room.size());
                std::memcpy(room.data(), input.data() + at, chunk);
                packets = serializer->CommitReceived(chunk);
            } else {
                packets = serializer->Deserialize(input.subspan(at, chunk));
            }
            for (const auto& p : packets) {
                if (p)
                    (void)serializer->Serialize(*p);
            }
            at += chunk;
        }
    });
    return 0;
}
