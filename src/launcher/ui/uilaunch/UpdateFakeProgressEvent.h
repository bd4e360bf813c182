// Moves the launch screen's progress bar towards `Progress` (0 to 1; more is a full bar)
// over `Time` seconds, animated from wherever the bar stands. Sent before each launch task.
#pragma once

#include "zelk/client/core/event/IEventMessage.h"

class UpdateFakeProgressEvent : public zelk::client::IEventMessage {
public:
    float Progress = 0.0f;
    float Time = 0.0f;
};
