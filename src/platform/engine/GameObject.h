// Scene objects: a name, a parent and ordered children, a layer, an active flag, a local
// position, and components. New objects are roots of the active scene. Objects are owned
// by their scene (roots) or their parent; `Destroy` tears a subtree down.
//
// A destroyed object stays among its parent's children (or its scene's roots), with
// `IsDestroyed()` true, until the frame ends; then it is taken out and freed. So a walk
// over the children by index meets every child that existed when it began, whatever its
// steps destroy. The finds (`Find`, `FindChild`) pass over destroyed objects.
//
//   auto* root = engine::GameObject::Create("[Root]");
//   auto* child = engine::GameObject::Create("Child");
//   child->SetParent(root, false);
//   child->AddComponent<MyComponent>();
//
// Thread affinity: main thread only.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Vector.h"

namespace engine {

class Scene;

class GameObject : public Object {
public:
    ~GameObject() override;

    /// Creates a root object in the active scene.
    static GameObject* Create(std::string name = "New Game Object");
    /// The first object with that name, active in the hierarchy, in any loaded scene
    /// (scenes in load order, each depth first). "a/b" looks for child "b" under root "a".
    static GameObject* Find(std::string_view name);

    Scene* GetScene() const { return _scene; }
    GameObject* Parent() const { return _parent; }
    /// Reparents (null: to the scene root). With `worldPositionStays` the local position
    /// changes so the world position does not; otherwise the local position is kept.
    void SetParent(GameObject* parent, bool worldPositionStays = true);
    std::size_t ChildCount() const { return _children.size(); }
    GameObject* GetChild(std::size_t index) const { return _children.at(index).get(); }
    /// Index among its siblings (scene roots for a root object).
    std::size_t SiblingIndex() const;
    /// The first direct child with that name, or null.
    GameObject* FindChild(std::string_view name) const;
    GameObject* Root();

    int Layer() const { return _layer; }
    void SetLayer(int layer) { _layer = layer; }

    bool ActiveSelf() const { return _active; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    Vector3 LocalPosition() const { return _localPosition; }
    void SetLocalPosition(Vector3 p) { _localPosition = p; }
    Vector3 Position() const;
    Vector3 LocalScale() const { return _localScale; }
    void SetLocalScale(Vector3 s) { _localScale = s; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        Attach(std::move(owned));
        return raw;
    }
    /// Adds a component made elsewhere (for example by the component registry).
    Component* AddComponent(std::unique_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : _components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->IsDestroyed()) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : _components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->IsDestroyed()) out.push_back(t);
        }
        return out;
    }
    /// Depth first over this object and its descendants.
    template <class T>
    T* GetComponentInChildren() const {
        if (T* t = GetComponent<T>()) return t;
        for (const auto& child : _children) {
            if (T* t = child->GetComponentInChildren<T>()) return t;
        }
        return nullptr;
    }
    std::vector<Component*> Components() const;

protected:
    void DestroyNow() override;

private:
    friend class Scene;
    friend class SceneManager;
    friend class Component;
    friend class FrameLoop;
    explicit GameObject(std::string name);

    /// Frame end: takes every object destroyed since the last call out of its parent or
    /// scene and hands it to the frame loop to free.
    static void DetachDestroyed();
    void Attach(std::unique_ptr<Component> component);
    void AwakePending();
    std::unique_ptr<GameObject> Detach();
    void SetSceneRecursive(Scene* scene);
    std::unique_ptr<Component> TakeComponent(Component* component);

    Scene* _scene = nullptr;
    GameObject* _parent = nullptr;
    std::vector<std::unique_ptr<GameObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;
    int _layer = 0;
    bool _active = true;
    Vector3 _localPosition{};
    Vector3 _localScale{1, 1, 1};
};

template <class T>
T* Component::GetComponent() const {
    return _gameObject ? _gameObject->GetComponent<T>() : nullptr;
}

}  // namespace engine
