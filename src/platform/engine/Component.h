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

#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace engine {

class GameObject;
class ComponentFields;

class Component : public Object {
public:
    Component();
    ~Component() override;

    GameObject* GetGameObject() const { return _gameObject; }
    /// The name of the component's object.
    const std::string& ObjectName() const;

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled) { _enabled = enabled; }

    template <class T>
    T* GetComponent() const;

    /// Starts a routine hosted by this component: it runs at once up to its first wait,
    /// then is stepped by the frame loop. Returns 0 when it finished before waiting.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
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
#include "platform/engine/GameObject.h"
