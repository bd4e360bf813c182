#include "launcher/fsm/launch/LaunchOutcome.h"

#include <algorithm>
#include <string>

#include "platform/engine/app/Debug.h"

namespace {

enum class End { BeforeGame, Failure, StoreUpdate, Declined, Game };

struct State {
    End end = End::BeforeGame;
    std::optional<LaunchFailure> failure;
    int failures = 0;
};

State& Current() {
    static State state;
    return state;
}

}  // namespace

void LaunchOutcome::Failed(const LaunchFailure& failure) {
    State& s = Current();
    engine::Debug::LogError("Launch failed: " + std::string(LaunchFailureKindName(failure.Kind)) + " " +
                            failure.SupportCodeText() + ": " + failure.Cause);
    ++s.failures;
    if (s.end == End::Game)
        return;
    s.end = End::Failure;
    s.failure = failure;
}

void LaunchOutcome::StoreUpdate() {
    if (Current().end != End::Game)
        Current().end = End::StoreUpdate;
}

void LaunchOutcome::Declined() {
    if (Current().end != End::Game)
        Current().end = End::Declined;
}

void LaunchOutcome::GameEntered() {
    Current().end = End::Game;
    Current().failure.reset();
    Current().failures = 0;
}

int LaunchOutcome::Failures() {
    return Current().failures;
}

int LaunchOutcome::RetryDelaySeconds(int failures) {
    if (failures <= 1)
        return 1;
    return failures > 6 ? 30 : std::min(30, 1 << (failures - 1));
}

std::optional<LaunchFailure> LaunchOutcome::LastFailure() {
    return Current().end == End::Failure ? Current().failure : std::nullopt;
}

int LaunchOutcome::ExitStatus() {
    const State& s = Current();
    switch (s.end) {
        case End::Game:
            return 0;
        case End::Failure:
            return s.failure ? s.failure->ExitStatus() : EndedBeforeGame;
        case End::StoreUpdate:
            return StoreUpdateRequired;
        case End::Declined:
        case End::BeforeGame:
            break;
    }
    return EndedBeforeGame;
}

void LaunchOutcome::Reset() {
    Current() = State{};
}
