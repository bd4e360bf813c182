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

    virtual IState* PreviousState() const = 0;
    virtual IState* CurrentState() const = 0;

    /// Makes a `T` with its parameterless constructor and registers it as the state of
    /// class `T` (a second one of the same class is refused with a warning).
    template <class T>
    void AddState() {
        static_assert(std::is_base_of_v<IState, T>, "a state must implement IState");
        AddState(std::type_index(typeid(T)), std::make_unique<T>());
    }

    template <class T>
    void ChangeToState(std::shared_ptr<IUserData> userData = nullptr) {
        ChangeToState(std::type_index(typeid(T)), std::move(userData));
    }
    virtual void ChangeToState(std::type_index type, std::shared_ptr<IUserData> userData = nullptr) = 0;
    virtual void ChangeToPreviousState(std::shared_ptr<IUserData> userData = nullptr) = 0;

protected:
    virtual void AddState(std::type_index type, std::unique_ptr<IState> state) = 0;
};

}  // namespace zelk::core
