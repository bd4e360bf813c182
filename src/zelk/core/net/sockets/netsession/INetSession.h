// INetSession: a session layer over one connection, implemented by the game code (login
// state, request/response matching, ...). The framework only declares it.
#pragma once

#include <memory>

#include "zelk/core/net/sockets/socketconnection/ISocketConnection.h"

namespace zelk::core {

class INetSession {
public:
    virtual ~INetSession() = default;

    /// The connection the session runs over.
    virtual std::shared_ptr<ISocketConnection> Connection() const = 0;
};

}  // namespace zelk::core
