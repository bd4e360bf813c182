// An unbounded pool of reusable objects. Get() hands out an idle object or a new one from
// the generator; Return() puts one back as it is (nothing is reset, nothing checks for
// double or foreign returns).
//
//   ObjectPool<std::shared_ptr<Bullet>> bullets([] { return std::make_shared<Bullet>(); });
//   auto b = bullets.Get();  ...  bullets.Return(std::move(b));
//
// Any thread: the idle objects sit behind a lock and each goes to one taker. The
// generator runs outside the lock, on the thread that called Get(), possibly on several
// threads at once.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace zelk::core {

template <class T>
class ObjectPool {
public:
    /// An empty pool that makes new objects with `objectGenerator`.
    explicit ObjectPool(std::function<T()> objectGenerator) : _objectGenerator(std::move(objectGenerator)) {}

    /// An idle object (the most recently returned), or a new one from the generator when none is idle. Errors
    /// of the generator reach the caller.
    T Get() {
        {
            std::lock_guard lock(_lock);
            if (!_objects.empty()) {
                T item = std::move(_objects.back());
                _objects.pop_back();
                return item;
            }
        }
        return _objectGenerator();
    }

    /// Puts `item` back as it is, for a later `Get`.
    void Return(T item) {
        std::lock_guard lock(_lock);
        _objects.push_back(std::move(item));
    }

    /// How many objects wait in the pool now.
    size_t IdleCount() const {
        std::lock_guard lock(_lock);
        return _objects.size();
    }

private:
    mutable std::mutex _lock;
    std::vector<T> _objects;
    std::function<T()> _objectGenerator;
};

}  // namespace zelk::core
