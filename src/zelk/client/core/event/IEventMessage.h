// The base of every message on the event bus. Messages are ordinary objects owned by
// whoever holds them; the bus holds a posted message until it has been delivered.
#pragma once

namespace zelk::client {

class IEventMessage {
public:
    virtual ~IEventMessage() = default;
};

}  // namespace zelk::client
