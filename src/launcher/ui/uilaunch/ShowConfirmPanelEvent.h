// Shows the launch screen's two-button panel. The panel hides itself before either action
// runs; the close button acts as cancel. Empty actions only hide the panel.
#pragma once

#include <functional>
#include <string>

#include "zelk/client/core/event/IEventMessage.h"

class ShowConfirmPanelEvent : public zelk::client::IEventMessage {
public:
    std::string Title;
    std::string Content;
    std::string ConfirmBtnContent;
    std::string CancelBtnContent;
    std::function<void()> ConfirmAction;
    std::function<void()> CancelAction;
};
