#include "zelk/client/core/event/EventManager.h"

#include <algorithm>
#include <exception>
#include <string>

#include <fmt/format.h>

#include "platform/engine/Debug.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/CommonUtils.h"

namespace zelk::client {
namespace {

// The copy of a listener list that one delivery iterates: pointers to the listeners, on
// the stack for the usual short lists, on the heap beyond that.
class ListenerSnapshot {
public:
    template <class List>
    explicit ListenerSnapshot(const List& list) : _size(list.size()) {
        if (_size <= kInline) {
            for (std::size_t i = 0; i < _size; ++i) _inline[i] = list[i].get();
            _data = _inline;
        } else {
            _heap.reserve(_size);
            for (const auto& listener : list) _heap.push_back(listener.get());
            _data = _heap.data();
        }
    }
    ListenerSnapshot(const ListenerSnapshot&) = delete;
    ListenerSnapshot& operator=(const ListenerSnapshot&) = delete;

    const EventListener* const* begin() const { return _data; }
    const EventListener* const* end() const { return _data + _size; }

private:
    static constexpr std::size_t kInline = 16;
    std::size_t _size;
    const EventListener* _inline[kInline];
    std::vector<const EventListener*> _heap;
    const EventListener* const* _data = nullptr;
};

bool Holds(const std::vector<std::unique_ptr<EventListener>>& list, const EventListener& listener) {
    return std::any_of(list.begin(), list.end(), [&](const auto& l) { return *l == listener; });
}

}  // namespace

// Marks a delivery in progress; the outermost one frees the listeners retired meanwhile.
class EventManager::DeliveryScope {
public:
    explicit DeliveryScope(EventManager& bus) : _bus(bus) { ++_bus._deliveryDepth; }
    ~DeliveryScope() {
        if (--_bus._deliveryDepth == 0 && !_bus._retired.empty()) {
            auto retired = std::move(_bus._retired);
            _bus._retired.clear();
        }
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    EventManager& _bus;
};

EventManager::EventManager() = default;
EventManager::~EventManager() = default;

void EventManager::AddClassListener(const EventKey& key, const EventListener& listener) {
    const auto found = _eventListMap.find(key);
    if (found == _eventListMap.end()) {
        _eventListMap[key].push_back(std::make_unique<EventListener>(listener));
        return;
    }
    if (Holds(found->second, listener)) {
        engine::Debug::LogError("监听事件重复添加: " + core::CommonUtils::GetTypeName(key.type));
    }
    found->second.push_back(std::make_unique<EventListener>(listener));
}

void EventManager::RemoveListener(std::type_index type, const EventListener& listener) {
    RemoveFrom(_eventListMap, EventKey(type), listener);
}

void EventManager::AddListener(int32_t eventId, const EventListener& listener) {
    _intEventListMap[eventId].push_back(std::make_unique<EventListener>(listener));
}

void EventManager::RemoveListener(int32_t eventId, const EventListener& listener) {
    RemoveFrom(_intEventListMap, eventId, listener);
}

template <class Key>
void EventManager::RemoveFrom(ListMap<Key>& map, const Key& key, const EventListener& listener) {
    const auto found = map.find(key);
    if (found == map.end()) return;
    auto& list = found->second;
    const auto at = std::find_if(list.begin(), list.end(), [&](const auto& l) { return *l == listener; });
    if (at == list.end()) return;
    Retire(std::move(*at));
    list.erase(at);
    if (list.empty()) map.erase(found);
}

void EventManager::Retire(std::unique_ptr<EventListener> listener) {
    if (_deliveryDepth > 0) _retired.push_back(std::move(listener));
}

template <class Key, class OnError>
void EventManager::Deliver(const ListMap<Key>& map, const Key& key, IEventMessage& message, OnError&& onError) {
    const auto found = map.find(key);
    if (found == map.end()) return;
    const ListenerSnapshot listeners(found->second);
    DeliveryScope scope(*this);
    for (const EventListener* listener : listeners) {
        try {
            (*listener)(message);
        } catch (...) {
            onError(std::current_exception());
        }
    }
}

void EventManager::Send(const EventKey& key, IEventMessage& message) {
    Deliver(_eventListMap, key, message, [&key](const std::exception_ptr& error) {
        engine::Debug::LogError("Event: " + core::CommonUtils::GetTypeName(key.type) + " Catch Exception: " +
                                core::ExceptionMessage(error) + ", StackTrace: " + core::ExceptionStackTrace(error));
    });
}

void EventManager::SendMessage(int32_t eventId, IEventMessage& message) {
    Deliver(_intEventListMap, eventId, message, [eventId](const std::exception_ptr& error) {
        engine::Debug::LogError(fmt::format("Event: {0} Catch Exception: {1}, StackTrace: {2}", eventId,
                                            core::ExceptionMessage(error), core::ExceptionStackTrace(error)));
    });
}

void EventManager::Post(const EventKey& key, std::shared_ptr<IEventMessage> message) {
    if (!message) throw core::ArgumentNullException("message");
    _triggedEventList.emplace_back(key, std::move(message));
}

void EventManager::PostMessage(int32_t eventId, std::shared_ptr<IEventMessage> message) {
    if (!message) throw core::ArgumentNullException("message");
    _triggedIntEventList.emplace_back(eventId, std::move(message));
}

void EventManager::OnCreate(const std::any&) {}

void EventManager::OnUpdate() {
    // Index loops over the live lists: listeners may post more, which runs in this pass.
    for (std::size_t i = 0; i < _triggedEventList.size(); ++i) {
        const EventKey key = _triggedEventList[i].first;
        const std::shared_ptr<IEventMessage> message = std::move(_triggedEventList[i].second);
        Send(key, *message);
    }
    _triggedEventList.clear();
    for (std::size_t i = 0; i < _triggedIntEventList.size(); ++i) {
        const int32_t eventId = _triggedIntEventList[i].first;
        const std::shared_ptr<IEventMessage> message = std::move(_triggedIntEventList[i].second);
        SendMessage(eventId, *message);
    }
    _triggedIntEventList.clear();
}

void EventManager::OnDestroy() {
    _triggedEventList.clear();
    for (auto& [type, list] : _eventListMap) {
        for (auto& listener : list) Retire(std::move(listener));
    }
    _eventListMap.clear();
}

}  // namespace zelk::client
