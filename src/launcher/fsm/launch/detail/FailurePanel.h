// The failure panel every launch step ends at when it cannot go on: the failure's own text
// and support code, retry (after the back-off's countdown) and cancel (quits). It records
// the failure in `LaunchOutcome` (log line, exit status, back-off count).
//
// Thread affinity: main thread only.
#pragma once

#include <functional>

#include "launcher/fsm/launch/LaunchFailure.h"

namespace launch_detail {

/// Posts the failure panel of `failure`; confirm runs `retry`, cancel quits.
void ShowFailurePanel(const LaunchFailure& failure, std::function<void()> retry);

}  // namespace launch_detail
