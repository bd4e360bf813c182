// INetSessionFactory: makes a session for a new connection; implemented by the game code.
#pragma once

#include <memory>

#include "zelk/core/net/sockets/netsession/INetSession.h"

namespace zelk::core {

class INetSessionFactory {
public:
    virtual ~INetSessionFactory() = default;

    /// A new session over `connection`.
    virtual std::shared_ptr<INetSession> CreateNetSession(
        const std::shared_ptr<ISocketConnection>& connection) = 0;
};

}  // namespace zelk::core
