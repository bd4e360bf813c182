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

#include "platform/engine/math/Vector.h"
#include "platform/engine/objects/Component.h"
#include "platform/engine/objects/Object.h"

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

    /// The scene the object belongs to; every object of a subtree shares its root's scene.
    Scene* GetScene() const { return _scene; }
    /// The parent object, or null for a scene root.
    GameObject* Parent() const { return _parent; }
    /// Reparents (null: to the scene root). With `worldPositionStays` the local position
    /// changes so the world position does not; otherwise the local position is kept.
    void SetParent(GameObject* parent, bool worldPositionStays = true);
    /// How many direct children there are, destroyed ones included until the frame ends.
    std::size_t ChildCount() const { return _children.size(); }
    /// The direct child at `index`, in sibling order; may be destroyed (check `IsDestroyed`). Throws
    /// std::out_of_range past `ChildCount()`.
    GameObject* GetChild(std::size_t index) const { return _children.at(index).get(); }
    /// Index among its siblings (scene roots for a root object).
    std::size_t SiblingIndex() const;
    /// The first direct child with that name, or null.
    GameObject* FindChild(std::string_view name) const;
    /// The topmost ancestor; this object when it is a root.
    GameObject* Root();

    /// The rendering layer number (see `Layers`); 0 for a new object.
    int Layer() const { return _layer; }
    /// Sets the layer of this object only, not of its children; not checked against `Layers::Count`.
    void SetLayer(int layer) { _layer = layer; }

    /// The object's own active flag, whatever its ancestors'.
    bool ActiveSelf() const { return _active; }
    /// True when this object and every ancestor are active and the object is not destroyed; only then do its
    /// components awake, start and update.
    bool ActiveInHierarchy() const;
    /// Sets the own active flag; when the object becomes active in the hierarchy, components waiting for it
    /// (here and below) awake now.
    void SetActive(bool active);

    /// Position relative to the parent (to the scene for a root).
    Vector3 LocalPosition() const { return _localPosition; }
    /// Moves the object relative to its parent; children move with it.
    void SetLocalPosition(Vector3 p) { _localPosition = p; }
    /// World position: the sum of the local positions up to the root (scale does not apply).
    Vector3 Position() const;
    /// Scale relative to the parent; (1, 1, 1) for a new object.
    Vector3 LocalScale() const { return _localScale; }
    /// Sets the scale relative to the parent.
    void SetLocalScale(Vector3 s) { _localScale = s; }

    /// Constructs a `T` from `args`, attaches it and returns it; it awakes at once when the object is active
    /// in the hierarchy, else on activation. The object owns it.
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

    /// The first live component that is a `T` (by dynamic type, so a base class finds derived components), or
    /// null.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : _components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->IsDestroyed())
                return t;
        }
        return nullptr;
    }
    /// Every live component that is a `T`, in the order they were added.
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : _components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->IsDestroyed())
                out.push_back(t);
        }
        return out;
    }
    /// Depth first over this object and its descendants.
    template <class T>
    T* GetComponentInChildren() const {
        if (T* t = GetComponent<T>())
            return t;
        for (const auto& child : _children) {
            if (T* t = child->GetComponentInChildren<T>())
                return t;
        }
        return nullptr;
    }
    /// Every live component, in the order they were added.
    std::vector<Component*> Components() const;
    /// Components by index without a copy of the list (per-frame readers); destroyed ones
    /// are still counted until the frame ends.
    std::size_t ComponentCount() const { return _components.size(); }
    /// The component at `index` (below ComponentCount(), else std::out_of_range), never null.
    Component* ComponentAt(std::size_t index) const { return _components.at(index).get(); }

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
