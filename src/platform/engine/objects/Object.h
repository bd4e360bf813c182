// Base of scene objects and components: a name, a liveness token and destruction.
// `Weak<T>` is a handle that turns null once its object is destroyed, so code that keeps
// an object across frames can tell that it is gone.
//
//   engine::Weak<GameObject> keep = obj->Self<GameObject>();
//   ... later: if (GameObject* o = keep.Get()) o->SetActive(false);
//
// Thread affinity: main thread only.
#pragma once

#include <memory>
#include <string>

namespace engine {

class Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    /// The object's name.
    const std::string& Name() const { return _name; }
    /// Renames the object.
    virtual void SetName(std::string name) { _name = std::move(name); }

    /// True once `Destroy` ran for this object (its memory lives until the frame ends).
    bool IsDestroyed() const { return !*_alive; }
    /// The token that `Weak` handles watch.
    std::weak_ptr<const bool> Token() const { return _alive; }

    /// Destroys a scene object (children and components first) or a single component:
    /// their `OnDestroy` runs now; the memory is freed at the end of the current frame.
    /// Destroying null or an already destroyed object does nothing.
    static void Destroy(Object* object);

protected:
    /// Set while `DestroyNow` runs, so a destroy reached again from an `OnDestroy` is ignored.
    bool _destroying = false;
    /// An object named `name`, alive until destroyed.
    explicit Object(std::string name = {});
    /// Makes `IsDestroyed` true and every `Weak` handle read as null.
    void MarkDestroyed() { *_alive = false; }
    /// The destruction of the concrete object, run once by `Destroy`.
    virtual void DestroyNow() = 0;

private:
    std::string _name;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

/// A handle to an object that reads as null once the object is destroyed.
template <class T>
class Weak {
public:
    Weak() = default;
    /// A handle on `object` (null gives an empty handle). Implicit, so a raw pointer converts.
    Weak(T* object) : _object(object), _token(object ? object->Token() : std::weak_ptr<const bool>{}) {}

    /// The object, or null when the handle is empty or the object was destroyed.
    T* Get() const {
        const auto alive = _token.lock();
        return alive && *alive ? _object : nullptr;
    }
    /// The object as `Get()` gives it; check it first, it may be null.
    T* operator->() const { return Get(); }
    /// True while the object exists and is not destroyed.
    explicit operator bool() const { return Get() != nullptr; }
    /// Empties the handle.
    void Reset() { *this = Weak(); }

private:
    T* _object = nullptr;
    std::weak_ptr<const bool> _token;
};

}  // namespace engine
