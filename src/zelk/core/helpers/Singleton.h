// A lazily created, process-wide instance of a plain class, reachable from any thread.
//
//   class Inventory : public Singleton<Inventory> { ... };   // public or friend ctor
//   Inventory::Instance()->Add(item);
//   Inventory::Rlease();   // the next Instance() creates a fresh object
//
// Instance() may be called from any thread: the first callers race to create `T` under
// one lock (double-checked, so the lock is taken only while the instance is missing) and
// `T` is constructed exactly once. Rlease() may race with Instance(); a caller that got
// the old object keeps it alive through its shared pointer until it lets go.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace zelk::core {

template <class T>
class Singleton {
public:
    static std::shared_ptr<T> Instance() {
        auto instance = _instance.load(std::memory_order_acquire);
        if (instance) return instance;
        std::lock_guard lock(_lock);
        instance = _instance.load(std::memory_order_acquire);
        if (!instance) {
            instance = std::shared_ptr<T>(new T());
            _instance.store(instance, std::memory_order_release);
        }
        return instance;
    }

    /// Drops the instance (the name is spelled so in the framework's API).
    static void Rlease() {
        std::lock_guard lock(_lock);
        _instance.store(nullptr, std::memory_order_release);
    }

protected:
    Singleton() = default;
    ~Singleton() = default;
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static inline std::atomic<std::shared_ptr<T>> _instance;
    static inline std::mutex _lock;
};

}  // namespace zelk::core
