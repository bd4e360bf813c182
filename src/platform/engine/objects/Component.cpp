/*
 * Runs the life cycle of a component and forwards its routines to the frame loop with itself as
 * host. Both ways of destroying it stop the routines first, then call `OnDestroy` and then mark it
 * destroyed.
 */
#include "platform/engine/objects/Component.h"

#include <exception>

#include "platform/engine/app/Debug.h"
#include "platform/engine/detail/Guarded.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/objects/GameObject.h"

namespace engine {

using detail::Guarded;

namespace {

// `ObjectName` returns a reference, so the empty name needs static storage.
const std::string kNoName;

}  // namespace

Component::Component() = default;
Component::~Component() = default;

const std::string& Component::ObjectName() const {
    return _gameObject ? _gameObject->Name() : kNoName;
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return FrameLoop::StartRoutine(this, std::move(routine));
}
void Component::StopRoutine(RoutineHandle handle) {
    FrameLoop::StopRoutine(this, handle);
}
void Component::StopAllRoutines() {
    FrameLoop::StopAllRoutines(this);
}

void Component::CallAwake() {
    if (_awoken)
        return;
    // Set before the call, so an `Awake` that leads back here does not run twice.
    _awoken = true;
    Guarded([this] { Awake(); });
}

void Component::DestroyFromObject() {
    if (IsDestroyed())
        return;
    _destroying = true;
    StopAllRoutines();
    Guarded([this] { OnDestroy(); });
    MarkDestroyed();
}

void Component::DestroyNow() {
    StopAllRoutines();
    Guarded([this] { OnDestroy(); });
    MarkDestroyed();
    // Only this path removes the component from its object; `DestroyFromObject` leaves it
    // attached.
    if (_gameObject != nullptr)
        FrameLoop::Bury(_gameObject->TakeComponent(this));
}

}  // namespace engine
