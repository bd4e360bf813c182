#include "zelk/client/core/event/EventRegister.h"

#include <algorithm>

#include "platform/engine/app/Debug.h"
#include "zelk/core/utils/CommonUtils.h"

namespace zelk::client {

void EventRegister::AddListener(std::type_index eventType, const EventListener& listener) {
    auto& cached = _cachedListener[eventType];
    if (std::find(cached.begin(), cached.end(), listener) != cached.end()) {
        engine::Debug::LogWarning("Event Listener is Exist : " +
                                  core::CommonUtils::GetTypeFullName(eventType));
        return;
    }
    // Without a bus there is nothing to register on; Instance() has logged why.
    EventManager* bus = EventManager::Instance();
    if (bus == nullptr)
        return;
    // Cached only after the null check: a listener turned away for want of a bus leaves no entry,
    // so a later attempt is not taken for a duplicate.
    cached.push_back(listener);
    bus->AddListener(eventType, listener);
}

void EventRegister::RemoveAllListeners() {
    EventManager* bus = EventManager::TryGetInstance();
    for (auto& [eventType, listeners] : _cachedListener) {
        // With no bus the records are dropped without a removal call.
        if (bus != nullptr) {
            for (const auto& listener : listeners)
                bus->RemoveListener(eventType, listener);
        }
        listeners.clear();
    }
    _cachedListener.clear();
}

void EventRegister::OnDestroy() {
    RemoveAllListeners();
}

}  // namespace zelk::client
