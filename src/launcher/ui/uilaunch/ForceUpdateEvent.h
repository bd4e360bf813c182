// A store update is required: the launch screen shows the new-version panel, whose
// button opens `Url` (the store page) and quits the application.
#pragma once

#include <string>

#include "zelk/client/core/event/IEventMessage.h"

class ForceUpdateEvent : public zelk::client::IEventMessage {
public:
    std::string Url;  ///< The store page the panel's button opens.
};
