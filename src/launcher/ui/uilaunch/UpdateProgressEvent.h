// Sets the launch screen's progress bar at once to `Progress` (0 to 1; more is a full bar)
// and the tip line to `Tips`: the real progress of a download.
#pragma once

#include <string>

#include "zelk/client/core/event/IEventMessage.h"

class UpdateProgressEvent : public zelk::client::IEventMessage {
public:
    float Progress = 0.0f;  ///< The bar fill, 0 to 1.
    std::string Tips;       ///< The tip line; "" empties it.
};
