/*
 * `Destroy` starts an object's teardown only once, because `_destroying` is set before
 * `DestroyNow` and turns nested calls away.
 */
#include "platform/engine/objects/Object.h"

namespace engine {

Object::Object(std::string name) : _name(std::move(name)) {}
Object::~Object() {
    *_alive = false;
}

void Object::Destroy(Object* object) {
    if (object == nullptr || object->IsDestroyed() || object->_destroying)
        return;
    object->_destroying = true;
    object->DestroyNow();
}

}  // namespace engine
