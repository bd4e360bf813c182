#include "launcher/fsm/launch/detail/FailurePanel.h"

#include <utility>

#include "launcher/fsm/launch/LaunchOutcome.h"
#include "launcher/fsm/launch/detail/LaunchTexts.h"
#include "launcher/ui/uilaunch/ShowConfirmPanelEvent.h"
#include "zelk/client/core/event/EventManager.h"
#include "zelk/client/platforms/Platform.h"
#include "zelk/plugins/globalization/BuildinTextId.h"

using zelk::client::plugins::globalization::BuildinTextId;

namespace launch_detail {

void ShowFailurePanel(const LaunchFailure& failure, std::function<void()> retry) {
    LaunchOutcome::Failed(failure);
    ShowConfirmPanelEvent panel;
    panel.Title = BuildinText(BuildinTextId::Tips);
    panel.Content = failure.PanelText();
    panel.ConfirmBtnContent = BuildinText(BuildinTextId::BtnRetry);
    panel.CancelBtnContent = BuildinText(BuildinTextId::BtnCancel);
    panel.ConfirmAction = std::move(retry);
    panel.CancelAction = [] { zelk::client::platforms::Platform::Quit(); };
    panel.SupportCode = failure.SupportCodeText();
    panel.ConfirmDelaySeconds = LaunchOutcome::RetryDelaySeconds(LaunchOutcome::Failures());
    zelk::client::EventManager::Instance()->PostMessage(std::move(panel));
}

}  // namespace launch_detail
