// A state of a FiniteStateMachine. The machine that owns it sets its parent when it is
// added and its user data on every transition into it, then calls OnEnter, OnUpdate
// (once per update of the machine while current) and OnExit, all on the machine's thread.
#pragma once

#include <memory>

#include "zelk/core/fsm/IUserData.h"

namespace zelk::core {

class IStateMachine;

class IState {
public:
    virtual ~IState() = default;

    /// The data given with the last transition into this state (may be null).
    virtual void SetUserData(std::shared_ptr<IUserData> userData) = 0;
    /// The machine that owns the state; it outlives the state.
    virtual void SetParent(IStateMachine* parent) = 0;
    /// The machine made this state current; the user data is already set.
    virtual void OnEnter() = 0;
    /// One update of the machine while this state is current.
    virtual void OnUpdate() = 0;
    /// The machine is leaving this state (a transition, or the machine itself being exited).
    virtual void OnExit() = 0;
};

}  // namespace zelk::core
