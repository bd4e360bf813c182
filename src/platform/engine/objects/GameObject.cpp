/*
 * Builds and edits the tree of scene objects, in which a child is owned by its parent's list and a
 * root is handed to the scene manager. Moving an object takes its owning pointer out of one place
 * and puts it in the other, then wakes components whose object is now active in the hierarchy.
 * Destruction has two phases: a subtree is torn down and marked while its top is queued in the
 * world's `detaching` list, and a later pass takes the queued objects out and hands them to the
 * frame loop.
 */
#include "platform/engine/objects/GameObject.h"

#include <algorithm>

#include "platform/engine/detail/World.h"
#include "platform/engine/loop/FrameLoop.h"
#include "platform/engine/objects/Component.h"
#include "platform/engine/scenes/Scene.h"

namespace engine {

GameObject::GameObject(std::string name) : Object(std::move(name)) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) {
    std::unique_ptr<GameObject> owned(new GameObject(std::move(name)));
    GameObject* raw = owned.get();
    SceneManager::Add(std::move(owned), SceneManager::ActiveScene());
    return raw;
}

namespace {

// Stops at an inactive or destroyed object, which hides its whole subtree. Since the walk starts
// at a root, whatever it returns is active in the hierarchy without a separate check of the
// ancestors.
GameObject* FindIn(GameObject* object, std::string_view name) {
    if (!object->ActiveSelf() || object->IsDestroyed())
        return nullptr;
    if (object->Name() == name)
        return object;
    for (std::size_t i = 0; i < object->ChildCount(); ++i) {
        if (GameObject* found = FindIn(object->GetChild(i), name))
            return found;
    }
    return nullptr;
}

// The persistent scene is appended last, so an object in a listed scene wins over a persistent one
// of the same name.
std::vector<Scene*> SearchOrder() {
    auto scenes = SceneManager::Scenes();
    scenes.push_back(SceneManager::DontDestroyOnLoadScene());
    return scenes;
}

}  // namespace

GameObject* GameObject::Find(std::string_view name) {
    const auto slash = name.find('/');
    for (Scene* scene : SearchOrder()) {
        for (GameObject* root : scene->GetRootGameObjects()) {
            if (slash == std::string_view::npos) {
                if (GameObject* found = FindIn(root, name))
                    return found;
                continue;
            }
            // A path: the first segment names a root, the rest names children in turn.
            GameObject* at = root;
            // With "a/b/c", `cut` is 1 and "a" is compared with the root. `rest` then becomes
            // "b/c" and "b" is looked up, then "c", where `cut` is npos and the loop ends after
            // that last lookup.
            std::string_view rest = name;
            std::size_t cut = rest.find('/');
            if (at->Name() != rest.substr(0, cut))
                continue;
            while (at != nullptr && cut != std::string_view::npos) {
                rest = rest.substr(cut + 1);
                cut = rest.find('/');
                at = at->FindChild(rest.substr(0, cut));
            }
            // `FindChild` does not look at the active flag, so the whole chain is checked here. On
            // failure the search goes on with the next root, which may have the same name.
            if (at != nullptr && at->ActiveInHierarchy())
                return at;
        }
    }
    return nullptr;
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
    if (parent == _parent || IsDestroyed())
        return;
    for (GameObject* p = parent; p != nullptr; p = p->_parent) {
        if (p == this)
            return;  // would make a cycle
    }
    // Position and scene are read before `Detach`, which clears `_parent`; afterwards the sum over
    // the old ancestors could no longer be formed.
    const Vector3 world = Position();
    Scene* scene = _scene;
    std::unique_ptr<GameObject> owned = Detach();
    if (parent != nullptr) {
        _parent = parent;
        SetSceneRecursive(parent->_scene);
        parent->_children.push_back(std::move(owned));
    } else {
        SceneManager::Add(std::move(owned), scene);
    }
    // A world position of (5, 0, 0) under a parent at (2, 0, 0) gives a local position of (3, 0,
    // 0). For a new root, the local position equals the world position.
    if (worldPositionStays)
        _localPosition = world - (parent ? parent->Position() : Vector3{});
    AwakePending();
}

std::size_t GameObject::SiblingIndex() const {
    if (_parent != nullptr) {
        const auto& siblings = _parent->_children;
        return std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; }) -
               siblings.begin();
    }
    const auto roots = _scene->GetRootGameObjects();
    return std::find(roots.begin(), roots.end(), this) - roots.begin();
}

GameObject* GameObject::FindChild(std::string_view name) const {
    for (const auto& c : _children) {
        if (!c->IsDestroyed() && c->Name() == name)
            return c.get();
    }
    return nullptr;
}

GameObject* GameObject::Root() {
    GameObject* at = this;
    while (at->_parent != nullptr)
        at = at->_parent;
    return at;
}

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* at = this; at != nullptr; at = at->_parent) {
        if (!at->_active)
            return false;
    }
    return !IsDestroyed();
}

void GameObject::SetActive(bool active) {
    _active = active;
    AwakePending();
}

Vector3 GameObject::Position() const {
    Vector3 p = _localPosition;
    for (const GameObject* at = _parent; at != nullptr; at = at->_parent)
        p = p + at->_localPosition;
    return p;
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    if (raw != nullptr)
        Attach(std::move(component));
    return raw;
}

std::vector<Component*> GameObject::Components() const {
    std::vector<Component*> out;
    for (const auto& c : _components) {
        if (!c->IsDestroyed())
            out.push_back(c.get());
    }
    return out;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    // The back pointer is set before `CallAwake`, so an `Awake` can already reach the object's
    // other components through `GetComponent`.
    raw->_gameObject = this;
    _components.push_back(std::move(component));
    FrameLoop::Register(raw);
    if (ActiveInHierarchy())
        raw->CallAwake();
}

// Each child repeats the hierarchy check on itself, so an inactive child keeps its own branch
// waiting while its siblings go on.
void GameObject::AwakePending() {
    if (!ActiveInHierarchy())
        return;
    // Index loops: an Awake may add components or children.
    for (std::size_t i = 0; i < _components.size(); ++i) {
        if (!_components[i]->IsDestroyed())
            _components[i]->CallAwake();
    }
    for (std::size_t i = 0; i < _children.size(); ++i)
        _children[i]->AwakePending();
}

// Hands ownership to the caller, who must store the result: dropping it frees the object and its
// subtree.
std::unique_ptr<GameObject> GameObject::Detach() {
    if (_parent == nullptr)
        return SceneManager::Remove(this);
    auto& siblings = _parent->_children;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
    // The pointer is moved out before the erase, which would otherwise delete this object in the
    // middle of its own method.
    std::unique_ptr<GameObject> owned = std::move(*it);
    siblings.erase(it);
    _parent = nullptr;
    return owned;
}

void GameObject::SetSceneRecursive(Scene* scene) {
    _scene = scene;
    for (auto& c : _children)
        c->SetSceneRecursive(scene);
}

// Gives up ownership of the component without destroying it; null when it is not in this object's
// list.
std::unique_ptr<Component> GameObject::TakeComponent(Component* component) {
    const auto it =
        std::find_if(_components.begin(), _components.end(), [&](auto& c) { return c.get() == component; });
    if (it == _components.end())
        return nullptr;
    std::unique_ptr<Component> owned = std::move(*it);
    _components.erase(it);
    return owned;
}

void GameObject::DestroyNow() {
    // Children first, in order. They stay in `_children` until the frame ends, so the index
    // walk meets each once; one already being destroyed (its own `OnDestroy` got here) is
    // passed over by `Destroy`. Children added by an `OnDestroy` meanwhile are destroyed too.
    for (std::size_t i = 0; i < _children.size(); ++i)
        Object::Destroy(_children[i].get());
    for (std::size_t i = 0; i < _components.size(); ++i)
        _components[i]->DestroyFromObject();
    // Marked only after the children and components are done, so while they are torn down this
    // object still reads as alive and its `Weak` handles still resolve.
    MarkDestroyed();
    // A subtree leaves with its top: a child of an object being destroyed needs no entry.
    if (_parent == nullptr || !(_parent->_destroying || _parent->IsDestroyed())) {
        // When A is destroyed with its child B, B finds A's `_destroying` set and adds no entry,
        // so only A is queued. If B is destroyed alone, B is queued itself.
        detail::GetWorld().detaching.push_back(this);
    }
}

void GameObject::DetachDestroyed() {
    auto& pending = detail::GetWorld().detaching;
    // Detach everything before anything is freed: an entry's parent or scene may be an
    // entry (or a buried scene) itself.
    for (std::size_t i = 0; i < pending.size(); ++i)
        FrameLoop::Bury(pending[i]->Detach());
    pending.clear();
}

}  // namespace engine
