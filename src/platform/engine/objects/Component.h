// Components: behaviour attached to a scene object. The frame loop calls `Awake` when the
// component is added to an active object (or when its object first becomes active),
// `Start` before its first `Update`, `Update` once per frame while it is enabled and its
// object is active in the hierarchy, and `OnDestroy` when it or its object is destroyed.
//
//   class Spinner : public engine::Component {
//       void Update() override { ... }
//   };
//   obj->AddComponent<Spinner>();
//
// Thread affinity: main thread only.
#pragma once

#include <string>

#include "platform/engine/loop/Routine.h"
#include "platform/engine/objects/Object.h"

namespace engine {

class GameObject;
class ComponentFields;

class Component : public Object {
public:
    /// A component belongs to no object until `GameObject::AddComponent` attaches it.
    Component();
    ~Component() override;

    /// The object the component is attached to (null before it is attached).
    GameObject* GetGameObject() const { return _gameObject; }
    /// The name of the component's object.
    const std::string& ObjectName() const;

    /// Whether the frame loop updates the component (true by default).
    bool Enabled() const { return _enabled; }
    /// Switches the per-frame `Update` on or off.
    void SetEnabled(bool enabled) { _enabled = enabled; }

    /// The first component of type T on the same object, or null.
    template <class T>
    T* GetComponent() const;

    /// Starts a routine hosted by this component: it runs at once up to its first wait,
    /// then is stepped by the frame loop. Returns 0 when it finished before waiting.
    RoutineHandle StartRoutine(Routine routine);
    /// Stops one routine of this component; an unknown or finished handle does nothing.
    void StopRoutine(RoutineHandle handle);
    /// Stops every routine this component hosts.
    void StopAllRoutines();

    /// Called once when the component is added to an active object (or the object first
    /// becomes active).
    virtual void Awake() {}
    /// Called once, before the component's first `Update`.
    virtual void Start() {}
    /// Called once per frame while the component is enabled and its object active.
    virtual void Update() {}
    /// Called when the component or its object is destroyed.
    virtual void OnDestroy() {}

    /// Reads the component's fields from an object template or scene document. Called once
    /// per built component, after every object and component of the document exists (so
    /// references to them resolve) and before any of them wakes. An error escaping it is
    /// written to the engine's exception log and the build goes on.
    virtual void Deserialize(const ComponentFields& fields) {}

    /// A native message addressed to this component's object (see `NativeBridge`). Return
    /// true when the component handled `method`. Runs on the main thread.
    virtual bool OnNativeMessage(const std::string& method, const std::string& payload) { return false; }

protected:
    /// Runs `OnDestroy` and detaches the component (through `Object::Destroy`).
    void DestroyNow() override;

private:
    friend class GameObject;
    friend class FrameLoop;
    void CallAwake();
    void DestroyFromObject();

    GameObject* _gameObject = nullptr;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
};

}  // namespace engine

// Component and GameObject use each other's templates; either header gives both.
#include "platform/engine/objects/GameObject.h"
