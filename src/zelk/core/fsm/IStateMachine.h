// The state machine contract: one state object per class, transitions by class, and one
// step back to the previous state.
//
//   machine.AddState<Idle>();
//   machine.AddState<Walking>();
//   machine.ChangeToState<Walking>(std::make_shared<WalkData>(target));
//   machine.ChangeToPreviousState();   // back to Idle
#pragma once

#include <memory>
#include <type_traits>
#include <typeindex>

#include "zelk/core/fsm/IState.h"

namespace zelk::core {

class IStateMachine {
public:
    virtual ~IStateMachine() = default;

    /// The state current before the last transition, or null (none yet, or just stepped back to it).
    virtual IState* PreviousState() const = 0;
    /// The current state, or null before the first transition.
    virtual IState* CurrentState() const = 0;

    /// Makes a `T` with its parameterless constructor and registers it as the state of
    /// class `T` (a second one of the same class is refused with a warning).
    template <class T>
    void AddState() {
        static_assert(std::is_base_of_v<IState, T>, "a state must implement IState");
        AddState(std::type_index(typeid(T)), std::make_unique<T>());
    }

    /// Transition to the state of class T, handing it `userData` (see the type-index form).
    template <class T>
    void ChangeToState(std::shared_ptr<IUserData> userData = nullptr) {
        ChangeToState(std::type_index(typeid(T)), std::move(userData));
    }
    /// Exits the current state and enters the one registered for `type`, handing it `userData` (may be null).
    virtual void ChangeToState(std::type_index type, std::shared_ptr<IUserData> userData = nullptr) = 0;
    /// Returns to the previous state, handing it `userData`; one step back only.
    virtual void ChangeToPreviousState(std::shared_ptr<IUserData> userData = nullptr) = 0;

protected:
    /// Registers `state` as the state of class `type` and takes ownership; a second one for the same class is
    /// refused.
    virtual void AddState(std::type_index type, std::unique_ptr<IState> state) = 0;
};

}  // namespace zelk::core
