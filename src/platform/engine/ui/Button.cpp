/*
 * Keeps click handlers under increasing ids and runs them in the order they were added when a
 * click is accepted.
 */
#include "platform/engine/ui/Button.h"

#include <algorithm>

#include "platform/engine/app/Debug.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/resources/ComponentFields.h"

namespace engine {

int Button::AddClickListener(Handler handler) {
    const int id = _nextId++;
    _handlers.emplace_back(id, std::move(handler));
    return id;
}

void Button::RemoveClickListener(int id) {
    std::erase_if(_handlers, [id](const auto& h) { return h.first == id; });
}

void Button::RemoveAllClickListeners() {
    _handlers.clear();
}

bool Button::Click() {
    GameObject* object = GetGameObject();
    // A refused click runs no handler and returns false; an accepted one returns true even with no
    // handlers or when one throws.
    if (!_interactable || !Enabled() || IsDestroyed() || object == nullptr || !object->ActiveInHierarchy()) {
        return false;
    }
    // A copy: handlers may change the list (replacing the handlers is the usual case).
    const auto handlers = _handlers;
    for (const auto& [id, handler] : handlers) {
        if (!handler)
            continue;
        try {
            handler();
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    return true;
}

void Button::Deserialize(const ComponentFields& fields) {
    // The current value is passed as the fallback for `Get`.
    _interactable = fields.Get("interactable", _interactable);
    _cancel = fields.Get("cancel", _cancel);
}

}  // namespace engine
