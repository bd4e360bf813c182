// ZelkNetPackage: the base of protocol packets, a message kind, a session id and the
// encoded message bytes. DefaultZelkNetPackage gives it its wire layout.
#pragma once

#include <cstdint>
#include <vector>

#include "zelk/core/net/sockets/netpackage/INetPackage.h"

namespace zelk::core {

class ZelkNetPackage : public INetPackage {
public:
    /// The message kind.
    std::int32_t ProtoId = 0;
    /// Pairs a reply with its request; its meaning is the game code's.
    std::uint32_t SessionId = 0;
    /// The encoded message.
    std::vector<std::uint8_t> Data;
};

}  // namespace zelk::core
