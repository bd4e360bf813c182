// The shared body of the scene-object singletons (ComponentSingleton,
// GameComponentSingleton, SceneComponentSingleton): a component of class T on its own
// object "[<T's short name>]", hung under the parent that `Placement` names.
// `Placement` gives the base's name for the auto-create line and the parent object.
//
// Thread affinity: main thread only.
#pragma once

#include <string>
#include <string_view>
#include <typeindex>

#include "platform/engine/objects/Component.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/objects/Object.h"

namespace zelk::client::detail {

/// "[" + short name of the class + "]".
std::string SingletonObjectName(std::type_index type);
/// Writes "<full name> auto created by <baseName>" to the engine's log.
void LogSingletonAutoCreated(std::type_index type, std::string_view baseName);

template <class T, class Placement>
class SceneObjectSingleton : public engine::Component {
public:
    /// The live instance, or a new one on a new object (after the auto-create line) when
    /// there is none or its object was destroyed.
    static T* Instance() {
        // Destroying the object destroys its components, so a destroyed object reads as null.
        T* instance = _instance.Get();
        if (instance == nullptr) {
            LogSingletonAutoCreated(typeid(T), Placement::BaseName);
            auto* object = engine::GameObject::Create(SingletonObjectName(typeid(T)));
            instance = object->AddComponent<T>();
            _instance = instance;
        }
        return instance;
    }

    /// Forgets the instance without destroying its object.
    static void Release() { _instance.Reset(); }

    /// Also for a component placed in a scene by hand: becomes the instance (replacing an
    /// earlier one), renames its object and hangs it under the parent, if that exists,
    /// without keeping its world position. A T that overrides Awake calls this one.
    void Awake() override {
        T* self = static_cast<T*>(this);
        _instance = self;
        engine::GameObject* object = GetGameObject();
        object->SetName(SingletonObjectName(typeid(T)));
        if (engine::GameObject* parent = Placement::Parent())
            object->SetParent(parent, false);
    }

    /// A T that overrides OnDestroy calls this one.
    void OnDestroy() override {
        // Only the current instance clears the slot: destroying a replaced one must not
        // orphan its successor.
        if (_instance.Get() == static_cast<T*>(this))
            _instance.Reset();
    }

protected:
    SceneObjectSingleton() = default;

private:
    static inline engine::Weak<T> _instance;
};

}  // namespace zelk::client::detail
