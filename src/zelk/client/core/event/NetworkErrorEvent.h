// Sent when the device has no usable network; the launch screen reacts to it.
#pragma once

#include <cstdint>
#include <string>

#include "zelk/client/core/event/IEventMessage.h"

namespace zelk::client {

class NetworkErrorEvent : public IEventMessage {
public:
    int32_t ErrorId = 0;    ///< The sender's code for the failure; 0 when it gives none.
    std::string ErrorDesc;  ///< A readable description; empty when the sender gives none.
};

}  // namespace zelk::client
