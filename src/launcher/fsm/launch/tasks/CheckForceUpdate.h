// The launch task that decides whether this installation may run at all (Order 20). With
// a store page in "force_update" and an application older than "force_update_version"
// (or no such version at all), it shows the new-version panel (confirm opens the store
// page and quits) and holds the launch for good; otherwise it completes with true.
//
// Versions compare as StringUtils::VersionStringToInt of the application's version and
// the required one (1.2.3 < 1.3.0); both need the same number of parts.
//
// Thread affinity: main thread only.
#pragma once

#include <string>

#include "launcher/fsm/launch/LaunchTaskOrder.h"
#include "zelk/core/tasks/ITask.h"

class CheckForceUpdate : public zelk::core::ITask {
public:
    int Order() const override { return LaunchTaskOrder::CheckForceUpdate; }
    /// True when no store update is required; otherwise never completes (until the
    /// application ends).
    async::Task<bool> Run() override;
    /// Whether the application's version is lower than `force_update_version`. A version
    /// that is not made of decimal parts is logged as an error and does not count as
    /// newer (an operator's typo must not lock every installation out).
    static bool Check(const std::string& force_update_version);
};
