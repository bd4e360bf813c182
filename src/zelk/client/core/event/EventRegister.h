// A component that remembers the class-keyed listeners its object registered on the
// event bus and removes them all when the object is destroyed, so a screen cannot leave
// listeners behind.
//
//   auto* events = gameObject->AddComponent<EventRegister>();
//   events->AddListener<ProgressEvent>(EventListener(this, &Screen::OnProgress));
//
// Thread affinity: main thread only.
#pragma once

#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/objects/Component.h"
#include "zelk/client/core/event/EventManager.h"

namespace zelk::client {

class EventRegister : public engine::Component {
public:
    /// Registers the listener for messages keyed by class T, as the type_index form does.
    template <class T>
    void AddListener(const EventListener& listener) {
        AddListener(std::type_index(typeid(T)), listener);
    }
    /// Registers the listener on the bus once: a listener this component already holds
    /// for the class is refused with the warning "Event Listener is Exist : <class>".
    void AddListener(std::type_index eventType, const EventListener& listener);
    /// Removes every listener this component registered.
    void RemoveAllListeners();

    void OnDestroy() override;

private:
    std::unordered_map<std::type_index, std::vector<EventListener>> _cachedListener;
};

}  // namespace zelk::client
