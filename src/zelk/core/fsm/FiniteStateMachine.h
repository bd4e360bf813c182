// A finite state machine whose states are objects keyed by their class. It is itself a
// state, so a machine can be a state of a parent machine (hierarchical machines): the
// parent's updates reach the child's current state.
//
//   class Launch : public FiniteStateMachine {
//   public:
//       Launch() { AddState<Loading>(); AddState<Menu>(); }
//       void OnEnter() override { ChangeToState<Loading>(); }
//   };
//
// Single-threaded: every call and every state callback happens on the thread that drives
// the machine. Transitions are logged through Log ("============= OnEnter Menu ===========").
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

#include "zelk/core/fsm/IState.h"
#include "zelk/core/fsm/IStateMachine.h"

namespace zelk::core {

class FiniteStateMachine : public IState, public IStateMachine {
public:
    /// The typed form `AddState<T>()`.
    using IStateMachine::AddState;
    /// The typed form `ChangeToState<T>(userData)`.
    using IStateMachine::ChangeToState;

    /// The state current before the last transition; null once `ChangeToPreviousState`
    /// has stepped back to it.
    IState* PreviousState() const override { return _previousState; }
    /// The current state; null before the first transition and after `OnExit`.
    IState* CurrentState() const override { return _curState; }
    /// The registered state of that class, or null.
    IState* GetState(std::type_index type) const;

    /// Exits the current state (if any) and enters the state of `type`; the old current
    /// state becomes the previous one. An unregistered class is logged and changes nothing.
    void ChangeToState(std::type_index type, std::shared_ptr<IUserData> userData = nullptr) override;
    /// Exits the current state and re-enters the previous one; only one step back is kept.
    /// Without a previous state it logs an error and changes nothing.
    void ChangeToPreviousState(std::shared_ptr<IUserData> userData = nullptr) override;

    /// The machine this machine is a state of, or null for a top-level machine.
    IStateMachine* Parent() const { return _parent; }
    /// The data of the last transition into this machine as a state (may be null).
    const std::shared_ptr<IUserData>& UserData() const { return _userData; }
    void SetParent(IStateMachine* parent) override { _parent = parent; }
    void SetUserData(std::shared_ptr<IUserData> userData) override { _userData = std::move(userData); }

    /// Entering the machine as a state does nothing by default.
    void OnEnter() override {}
    /// Forwards to the current state.
    void OnUpdate() override;
    /// Leaving the machine as a state exits its current state and clears it (the previous
    /// state is kept).
    void OnExit() override;

protected:
    /// Registers `state` for `type` and makes this machine its parent; a second state of
    /// the same class is refused with a warning and destroyed.
    void AddState(std::type_index type, std::unique_ptr<IState> state) override;

private:
    void Exit(IState& state);
    void Enter(IState& state, std::shared_ptr<IUserData> userData);

    std::unordered_map<std::type_index, std::unique_ptr<IState>> _states;
    IState* _previousState = nullptr;
    IState* _curState = nullptr;
    IStateMachine* _parent = nullptr;
    std::shared_ptr<IUserData> _userData;
};

}  // namespace zelk::core
