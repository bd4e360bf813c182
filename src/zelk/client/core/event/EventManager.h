// The framework's publish/subscribe bus, a module of the engine. Listeners are keyed by
// message class or by integer event id (two independent key spaces). SendMessage
// delivers at once; PostMessage queues the message for the bus's next frame update.
//
//   EventListener onProgress(this, &Screen::OnProgress);
//   EventManager::Instance()->AddListener<ProgressEvent>(onProgress);
//   EventManager::Instance()->SendMessage(ProgressEvent(0.5f));        // now
//   EventManager::Instance()->PostMessage(ProgressEvent(1.0f));        // next frame
//   EventManager::Instance()->RemoveListener<ProgressEvent>(onProgress);
//
// Routing: the key is the type argument of the call, never the run-time class of the
// message: a derived message sent as its base reaches only the base's listeners.
// Delivery iterates a copy of the key's listener list, so listeners added or removed
// during a delivery affect only later deliveries; a removed listener is still called
// for the message being delivered. A throwing listener is logged and the rest still run.
//
// What a frame update delivers: every class-keyed message queued, in posting order,
// including messages posted by listeners during this same pass; then the same for the
// id-keyed queue. There is no per-frame budget.
//
// Thread affinity: main thread only (no locks). Other threads first move to the main
// thread through MainThreadTaskService. Listeners run on the main thread, inside
// SendMessage or inside the bus's frame update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zelk/client/core/event/IEventMessage.h"
#include "zelk/client/core/module/IModule.h"
#include "zelk/client/core/module/ModuleSingleton.h"
#include "zelk/core/base/Delegate.h"

namespace zelk::client {

/// A listener: equal to another when it calls the same method on the same target.
using EventListener = core::Delegate<void(IEventMessage&)>;

class EventManager : public ModuleSingleton<EventManager>, public IModule {
public:
    EventManager();
    ~EventManager() override;

    // ---- class-keyed listeners ----------------------------------------------------

    /// Appends the listener for messages keyed by class T, as the type_index form does.
    template <class T>
    void AddListener(const EventListener& listener) {
        AddClassListener(KeyOf<T>(), listener);
    }
    /// Appends the listener. A listener already registered for the class is added again
    /// (and called twice) after an error line "监听事件重复添加: <class>".
    void AddListener(std::type_index type, const EventListener& listener) {
        AddClassListener(KeyOf(type), listener);
    }

    /// Removes the first equal listener of class T, if any.
    template <class T>
    void RemoveListener(const EventListener& listener) {
        RemoveClassListener(KeyOf<T>(), listener);
    }
    /// Removes the first equal listener of the class, if any.
    void RemoveListener(std::type_index type, const EventListener& listener);

    /// Delivers to the listeners of T now.
    template <class T>
    void SendMessage(T& message) {
        static_assert(std::is_base_of_v<IEventMessage, T>, "messages derive from IEventMessage");
        Send(KeyOf<T>(), message);
    }
    /// Delivers a temporary to the listeners of T now; it lives until the last one returns.
    template <class T>
    requires(!std::is_lvalue_reference_v<T>) void SendMessage(T&& message) {
        SendMessage<T>(static_cast<T&>(message));
    }

    /// Queues a shared message for the listeners of T.
    template <class T>
    void PostMessage(std::shared_ptr<T> message) {
        static_assert(std::is_base_of_v<IEventMessage, T>, "messages derive from IEventMessage");
        if (!message)
            ThrowNullMessage();
        _triggedEventList.emplace_back(&KeyOf<T>(), std::move(message));
    }
    /// Queues a message given by value; the bus owns it until delivery. The key is the
    /// type argument when one is given, otherwise the message's own class. The object
    /// keeps its class: PostMessage<Base>(Derived{}) delivers the Derived object.
    template <class T = void, class M>
    requires(std::is_base_of_v<IEventMessage, std::remove_cvref_t<M>> &&
             !std::is_lvalue_reference_v<M>) void PostMessage(M&& message) {
        using Key = std::conditional_t<std::is_void_v<T>, std::remove_cvref_t<M>, T>;
        static_assert(std::is_base_of_v<Key, std::remove_cvref_t<M>>,
                      "the key is the message's class or a base");
        _triggedEventList.emplace_back(&KeyOf<Key>(),
                                       std::make_shared<std::remove_cvref_t<M>>(std::forward<M>(message)));
    }

    // ---- id-keyed listeners (no duplicate test) -----------------------------------

    /// Appends the listener for `eventId`; one already there is added again, silently.
    void AddListener(int32_t eventId, const EventListener& listener);
    /// Removes the first equal listener of `eventId`, if any.
    void RemoveListener(int32_t eventId, const EventListener& listener);
    /// Delivers to the listeners of `eventId` now; an exception of one is logged with the id.
    void SendMessage(int32_t eventId, IEventMessage& message);
    /// The same for a temporary, which lives until the last listener returns.
    void SendMessage(int32_t eventId, IEventMessage&& message) {
        SendMessage(eventId, static_cast<IEventMessage&>(message));
    }
    /// Queues the message for the listeners of `eventId` at the next frame update; a null
    /// message throws ArgumentNullException.
    void PostMessage(int32_t eventId, std::shared_ptr<IEventMessage> message);

    // ---- IModule --------------------------------------------------------------------

    void OnCreate(const std::any& createParam) override;
    /// Delivers the class-keyed queue, then the id-keyed queue.
    void OnUpdate() override;
    /// Drops the class-keyed listeners and queue; id-keyed ones are kept.
    void OnDestroy() override;

private:
    // Listeners live on the heap, so a delivery's copy of a list is a few pointers.
    using ListenerList = std::vector<std::unique_ptr<EventListener>>;

    // The copy of a listener list that one delivery iterates: pointers to the listeners,
    // on the stack for the usual short lists, on the heap beyond that.
    class ListenerSnapshot {
    public:
        explicit ListenerSnapshot(const ListenerList& list) : _size(list.size()), _data(_inline) {
            if (_size > kInline) {
                _heap.reset(new const EventListener*[_size]);
                _data = _heap.get();
            }
            for (std::size_t i = 0; i < _size; ++i)
                _data[i] = list[i].get();
        }
        ListenerSnapshot(const ListenerSnapshot&) = delete;
        ListenerSnapshot& operator=(const ListenerSnapshot&) = delete;

        const EventListener* const* begin() const { return _data; }
        const EventListener* const* end() const { return _data + _size; }

    private:
        static constexpr std::size_t kInline = 16;
        std::size_t _size;
        const EventListener** _data;
        const EventListener* _inline[kInline];
        std::unique_ptr<const EventListener*[]> _heap;
    };

    // Marks a delivery in progress; the outermost one frees the listeners retired meanwhile.
    class DeliveryScope {
    public:
        explicit DeliveryScope(EventManager& bus) : _bus(bus) { ++_bus._deliveryDepth; }
        ~DeliveryScope() {
            if (--_bus._deliveryDepth == 0 && !_bus._retired.empty())
                _bus.FreeRetired();
        }
        DeliveryScope(const DeliveryScope&) = delete;
        DeliveryScope& operator=(const DeliveryScope&) = delete;

    private:
        EventManager& _bus;
    };

    /// A message class and its number: classes are numbered in the order the process
    /// first meets them, and the bus keeps its class-keyed lists in a vector by that
    /// number, so finding a class's list is an index, not a hash. Keys live as long as the
    /// process; one class has one key.
    struct EventKey {
        std::type_index type;
        std::size_t index;
    };
    /// The key of a class (any thread).
    static const EventKey& KeyOf(std::type_index type);
    template <class T>
    static const EventKey& KeyOf() {
        static const EventKey& key = KeyOf(typeid(T));
        return key;
    }

    void AddClassListener(const EventKey& key, const EventListener& listener);
    void RemoveClassListener(const EventKey& key, const EventListener& listener);
    // Delivery is written here, in the header, so that a send inlines into its caller: a
    // call into the library and back costs about as much as a listener.
    void Send(const EventKey& key, IEventMessage& message) {
        if (key.index >= _eventListMap.size() || _eventListMap[key.index].empty())
            return;
        const ListenerSnapshot listeners(_eventListMap[key.index]);
        DeliveryScope scope(*this);
        for (const EventListener* listener : listeners) {
            try {
                (*listener)(message);
            } catch (...) {
                LogListenerError(key, std::current_exception());
            }
        }
    }
    static void LogListenerError(const EventKey& key, const std::exception_ptr& error);
    void FreeRetired();
    [[noreturn]] static void ThrowNullMessage();
    template <class OnError>
    void Deliver(const ListenerList& list, IEventMessage& message, OnError&& onError);
    /// Drops a listener that left its list, or keeps it until the outermost delivery
    /// ends when one is running (its copy of the list still points at it).
    void Retire(std::unique_ptr<EventListener> listener);
    /// Removes the first listener equal to `listener`; whether the list is now empty.
    bool RemoveFrom(ListenerList& list, const EventListener& listener);

    /// By class number; an empty list is a class without listeners.
    std::vector<ListenerList> _eventListMap;
    std::vector<std::pair<const EventKey*, std::shared_ptr<IEventMessage>>> _triggedEventList;
    std::unordered_map<int32_t, ListenerList> _intEventListMap;
    std::vector<std::pair<int32_t, std::shared_ptr<IEventMessage>>> _triggedIntEventList;

    int _deliveryDepth = 0;
    std::vector<std::unique_ptr<EventListener>> _retired;
};

}  // namespace zelk::client
