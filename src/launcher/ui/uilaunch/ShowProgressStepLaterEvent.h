// Shows `ProgressStepMsg` under the progress bar 8 seconds from now, if the launch screen
// still exists then (a step that takes that long tells the user what it is doing).
#pragma once

#include <string>

#include "zelk/client/core/event/IEventMessage.h"

class ShowProgressStepLaterEvent : public zelk::client::IEventMessage {
public:
    std::string ProgressStepMsg;  ///< The message to show; it replaces a message still waiting.
};
