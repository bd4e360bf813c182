// Moves the launch screen's progress bar towards `Progress` (0 to 1; more is a full bar)
// over `Time` seconds, animated from wherever the bar stands. Sent before each launch task.
#pragma once

#include "zelk/client/core/event/IEventMessage.h"

class UpdateFakeProgressEvent : public zelk::client::IEventMessage {
public:
    float Progress = 0.0f;  ///< The bar fill to reach, 0 to 1.
    float Time = 0.0f;      ///< Seconds the animation takes.
};
