// Shows the launch screen's two-button panel. The panel hides itself before either action
// runs; the close button acts as cancel. Empty actions only hide the panel. A failure
// panel names its support code, and its confirm (the retry) may wait a few seconds,
// counting down on its label.
#pragma once

#include <functional>
#include <string>

#include "zelk/client/core/event/IEventMessage.h"

class ShowConfirmPanelEvent : public zelk::client::IEventMessage {
public:
    std::string Title;              ///< The panel's title line (may be empty).
    std::string Content;            ///< The panel's message.
    std::string ConfirmBtnContent;  ///< The confirm button's label.
    std::string CancelBtnContent;   ///< The cancel button's label.
    /// Runs on the main thread after confirm hid the panel; may be empty.
    std::function<void()> ConfirmAction;
    /// Runs on the main thread after cancel or close hid the panel; may be empty.
    std::function<void()> CancelAction;
    /// A failure panel's support code ("E-301"); "" for other panels.
    std::string SupportCode;
    /// Seconds before confirm can be pressed, counted down on its label; 0: at once.
    int ConfirmDelaySeconds = 0;
};
