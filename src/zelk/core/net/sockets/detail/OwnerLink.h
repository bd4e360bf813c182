// OwnerLink: how asynchronous completions reach an object that the user owns and may
// destroy at any time (a socket client or listener). Completions hold the link, not the
// owner; `Run` calls into the owner only while it lives, and the owner's destructor calls
// `Detach`, which waits for a call running on another thread. A call may destroy the
// owner itself (the lock is recursive); after such a call the caller must not touch it.
//
//   auto link = std::make_shared<OwnerLink<Listener>>(this);       // in the constructor
//   socket.async_accept([link](auto ec, auto s) { link->Run([&](Listener& l) { ... }); });
//   link->Detach();                                                 // in the destructor
#pragma once

#include <mutex>

namespace zelk::core::detail {

template <class Owner>
class OwnerLink {
public:
    explicit OwnerLink(Owner* owner) : _owner(owner) {}

    /// Calls `fn(owner)` if the owner still lives; returns whether it did.
    template <class F>
    bool Run(F&& fn) {
        std::lock_guard lock(_mutex);
        if (_owner == nullptr)
            return false;
        fn(*_owner);
        return true;
    }

    void Detach() {
        std::lock_guard lock(_mutex);
        _owner = nullptr;
    }

private:
    std::recursive_mutex _mutex;
    Owner* _owner;
};

}  // namespace zelk::core::detail
