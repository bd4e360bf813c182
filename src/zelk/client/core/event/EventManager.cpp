#include "zelk/client/core/event/EventManager.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "platform/engine/app/Debug.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/CommonUtils.h"

namespace zelk::client {
namespace {

bool Holds(const std::vector<std::unique_ptr<EventListener>>& list, const EventListener& listener) {
    return std::any_of(list.begin(), list.end(), [&](const auto& l) { return *l == listener; });
}

}  // namespace

// The list is moved to a local first, so a listener whose destruction calls back into the bus
// finds `_retired` empty and not in the middle of being cleared.
void EventManager::FreeRetired() {
    auto retired = std::move(_retired);
    _retired.clear();
}

EventManager::EventManager() = default;
EventManager::~EventManager() = default;

const EventManager::EventKey& EventManager::KeyOf(std::type_index type) {
    static std::mutex lock;
    static std::unordered_map<std::type_index, std::unique_ptr<EventKey>> keys;
    std::lock_guard guard(lock);
    // The lookup inserts an empty slot before the number is taken, so size() - 1 counts the
    // classes met earlier: the first class gets 0, the second 1. The lock covers both steps, so
    // two threads cannot hand out the same number.
    auto& key = keys[type];
    if (!key)
        key = std::make_unique<EventKey>(EventKey{type, keys.size() - 1});
    return *key;
}

void EventManager::AddClassListener(const EventKey& key, const EventListener& listener) {
    if (key.index >= _eventListMap.size())
        _eventListMap.resize(key.index + 1);
    ListenerList& list = _eventListMap[key.index];
    if (Holds(list, listener)) {
        engine::Debug::LogError("监听事件重复添加: " + core::CommonUtils::GetTypeName(key.type));
    }
    list.push_back(std::make_unique<EventListener>(listener));
}

void EventManager::RemoveClassListener(const EventKey& key, const EventListener& listener) {
    if (key.index < _eventListMap.size())
        RemoveFrom(_eventListMap[key.index], listener);
}

void EventManager::RemoveListener(std::type_index type, const EventListener& listener) {
    RemoveClassListener(KeyOf(type), listener);
}

void EventManager::AddListener(int32_t eventId, const EventListener& listener) {
    _intEventListMap[eventId].push_back(std::make_unique<EventListener>(listener));
}

void EventManager::RemoveListener(int32_t eventId, const EventListener& listener) {
    const auto found = _intEventListMap.find(eventId);
    // Erasing the entry while its own list is being delivered is allowed, because the delivery
    // reads only its snapshot by then.
    if (found != _intEventListMap.end() && RemoveFrom(found->second, listener))
        _intEventListMap.erase(found);
}

bool EventManager::RemoveFrom(ListenerList& list, const EventListener& listener) {
    const auto at = std::find_if(list.begin(), list.end(), [&](const auto& l) { return *l == listener; });
    if (at == list.end())
        return false;
    Retire(std::move(*at));
    list.erase(at);
    return list.empty();
}

void EventManager::Retire(std::unique_ptr<EventListener> listener) {
    // With no delivery running, no snapshot points at the listener and the parameter frees it on
    // return.
    if (_deliveryDepth > 0)
        _retired.push_back(std::move(listener));
}

template <class OnError>
void EventManager::Deliver(const ListenerList& list, IEventMessage& message, OnError&& onError) {
    const ListenerSnapshot listeners(list);
    DeliveryScope scope(*this);
    for (const EventListener* listener : listeners) {
        try {
            (*listener)(message);
        } catch (...) {
            onError(std::current_exception());
        }
    }
}

void EventManager::LogListenerError(const EventKey& key, const std::exception_ptr& error) {
    engine::Debug::LogError("Event: " + core::CommonUtils::GetTypeName(key.type) +
                            " Catch Exception: " + core::ExceptionMessage(error) +
                            ", StackTrace: " + core::ExceptionStackTrace(error));
}

void EventManager::SendMessage(int32_t eventId, IEventMessage& message) {
    const auto found = _intEventListMap.find(eventId);
    if (found == _intEventListMap.end())
        return;
    Deliver(found->second, message, [eventId](const std::exception_ptr& error) {
        engine::Debug::LogError(fmt::format("Event: {0} Catch Exception: {1}, StackTrace: {2}", eventId,
                                            core::ExceptionMessage(error), core::ExceptionStackTrace(error)));
    });
}

void EventManager::ThrowNullMessage() {
    throw core::ArgumentNullException("message");
}

void EventManager::PostMessage(int32_t eventId, std::shared_ptr<IEventMessage> message) {
    // Rejected here so the error reaches the poster, not the later frame update, which
    // dereferences the message unchecked.
    if (!message)
        ThrowNullMessage();
    _triggedIntEventList.emplace_back(eventId, std::move(message));
}

void EventManager::OnCreate(const std::any&) {}

void EventManager::OnUpdate() {
    // One scope for the pass: listeners removed meanwhile are freed when it ends.
    DeliveryScope scope(*this);
    // Index loops over the live lists: listeners may post more, which runs in this pass.
    for (std::size_t i = 0; i < _triggedEventList.size(); ++i) {
        const EventKey& key = *_triggedEventList[i].first;
        // Moved to a local because a listener that posts can reallocate the queue while Send runs;
        // the local also keeps the message alive until its last listener returns.
        const std::shared_ptr<IEventMessage> message = std::move(_triggedEventList[i].second);
        Send(key, *message);
    }
    _triggedEventList.clear();
    // Ids posted by class listeners above go out in this pass; a class-keyed message posted from
    // here on waits for the next update, as its queue has been walked already.
    for (std::size_t i = 0; i < _triggedIntEventList.size(); ++i) {
        const int32_t eventId = _triggedIntEventList[i].first;
        const std::shared_ptr<IEventMessage> message = std::move(_triggedIntEventList[i].second);
        SendMessage(eventId, *message);
    }
    _triggedIntEventList.clear();
}

void EventManager::OnDestroy() {
    _triggedEventList.clear();
    // Retired, not destroyed outright, since a listener may trigger this during a delivery whose
    // snapshot still points at the others.
    for (auto& list : _eventListMap) {
        for (auto& listener : list)
            Retire(std::move(listener));
    }
    _eventListMap.clear();
}

}  // namespace zelk::client
