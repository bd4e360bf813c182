// Sets the launch screen's tip line; an event without a tip leaves the line as it is.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "zelk/client/core/event/IEventMessage.h"

class RefreshUILaunchEvent : public zelk::client::IEventMessage {
public:
    RefreshUILaunchEvent() = default;
    /// An event that sets the tip line to `tips`, or leaves it when `tips` is empty.
    explicit RefreshUILaunchEvent(std::optional<std::string> tips) : Tips(std::move(tips)) {}

    std::optional<std::string> Tips;  ///< The new tip line; nullopt leaves the line as it is.
};
