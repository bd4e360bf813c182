/*
 * Runs transitions between states owned in a map by class, with raw pointers marking the current
 * and previous one. A transition exits the current state, moves the pointers, then enters the
 * target with its user data. States are never removed from the map, so those pointers stay valid
 * while the machine lives.
 */
#include "zelk/core/fsm/FiniteStateMachine.h"

#include "zelk/core/log/Log.h"
#include "zelk/core/utils/CommonUtils.h"

namespace zelk::core {
namespace {

std::string NameOf(const IState& state) {
    // typeid on a polymorphic reference yields the object's dynamic class, so logs name the
    // concrete state.
    return CommonUtils::GetTypeName(typeid(state));
}

void LogExit(const IState& state) {
    Log::Info("============= OnExit " + NameOf(state) + " ===========");
}

}  // namespace

void FiniteStateMachine::AddState(std::type_index type, std::unique_ptr<IState> state) {
    if (_states.contains(type)) {
        Log::Warning("State " + CommonUtils::GetTypeName(type) + " Already Existed");
        return;
    }
    state->SetParent(this);
    _states.emplace(type, std::move(state));
}

IState* FiniteStateMachine::GetState(std::type_index type) const {
    const auto it = _states.find(type);
    return it == _states.end() ? nullptr : it->second.get();
}

void FiniteStateMachine::ChangeToState(std::type_index type, std::shared_ptr<IUserData> userData) {
    IState* next = GetState(type);
    if (next == nullptr) {
        Log::Error("Can Not Found State " + CommonUtils::GetTypeName(type));
        return;
    }
    if (_curState != nullptr)
        Exit(*_curState);
    // The pointers move before Enter, so an OnEnter that starts another transition already sees
    // this state as current. Changing to the current state exits and re-enters it, leaving both
    // pointers equal.
    _previousState = _curState;
    _curState = next;
    Enter(*next, std::move(userData));
}

void FiniteStateMachine::ChangeToPreviousState(std::shared_ptr<IUserData> userData) {
    if (_previousState == nullptr) {
        Log::Error("No previous state");
        return;
    }
    if (_curState != nullptr)
        Exit(*_curState);
    _curState = _previousState;
    // Cleared so that a second step back in a row is refused.
    _previousState = nullptr;
    Enter(*_curState, std::move(userData));
}

void FiniteStateMachine::OnUpdate() {
    if (_curState != nullptr)
        _curState->OnUpdate();
}

void FiniteStateMachine::OnExit() {
    if (_curState == nullptr)
        return;
    LogExit(*_curState);
    _curState->OnExit();
    _curState = nullptr;
}

void FiniteStateMachine::Exit(IState& state) {
    state.OnExit();
    LogExit(state);
}

void FiniteStateMachine::Enter(IState& state, std::shared_ptr<IUserData> userData) {
    state.SetUserData(std::move(userData));
    Log::Info("============= OnEnter " + NameOf(state) + " ===========");
    state.OnEnter();
}

}  // namespace zelk::core
