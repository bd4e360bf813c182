// CallbackSlot: one replaceable callback that one thread sets while another (an I/O thread
// or a dispatcher's thread) calls it. `Get` returns a copy, so a callback may replace or
// clear its own slot, or destroy the slot's owner, while it runs.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

namespace zelk::core::detail {

template <class Signature>
class CallbackSlot {
public:
    using Function = std::function<Signature>;

    void Set(Function callback) {
        std::lock_guard lock(_mutex);
        _callback = std::move(callback);
    }
    Function Get() const {
        std::lock_guard lock(_mutex);
        return _callback;
    }

private:
    mutable std::mutex _mutex;
    Function _callback;
};

}  // namespace zelk::core::detail
