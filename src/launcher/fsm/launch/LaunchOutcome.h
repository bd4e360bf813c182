// How the launch of this process has ended so far, for the application's exit status: a
// wrapper script tells a game that ran and quit (0) from a launch that ended at a failure
// panel, a declined download or a required store update. The launch steps record what
// they show; the application reads `ExitStatus` after its frame loop ended.
//
//   LaunchOutcome::Failed(failure);        // a failure panel is on the screen
//   LaunchOutcome::GameEntered();          // the game has control: the run exits 0
//   return LaunchOutcome::ExitStatus();
//
// Exit statuses: 0 the game ran; 3 the launch ended before the game for another reason
// (the player declined, the window closed); 4 a store update is required; 10..15 a
// failure panel (`LaunchFailure::ExitStatus`).
//
// Thread affinity: main thread only (process-wide state).
#pragma once

#include <optional>

#include "launcher/fsm/launch/LaunchFailure.h"

class LaunchOutcome {
public:
    /// Exit status of a launch that ended before the game without a failure.
    static constexpr int EndedBeforeGame = 3;
    /// Exit status of a launch that ended at the new-version panel.
    static constexpr int StoreUpdateRequired = 4;

    /// A failure panel shows `failure`; logs "Launch failed: <kind> <support code>: <cause>"
    /// at error level and counts the failure for the retry back-off.
    static void Failed(const LaunchFailure& failure);
    /// The new-version panel is shown.
    static void StoreUpdate();
    /// The player declined to go on (a prompt's cancel).
    static void Declined();
    /// The game has control; nothing recorded later changes the exit status from 0.
    static void GameEntered();

    /// Failures recorded since the game was entered (or since the start).
    static int Failures();
    /// Seconds a retry of the `failures`-th failure waits: 1, 2, 4 ... at most 30.
    static int RetryDelaySeconds(int failures);
    /// The last failure recorded, if it is what the launch ends at.
    static std::optional<LaunchFailure> LastFailure();
    /// The exit status of a run that ends now (see the file comment).
    static int ExitStatus();
    /// Forgets everything (tests).
    static void Reset();
};
