// A lazily created, process-wide instance of a plain class, reachable from any thread.
//
//   class Inventory : public Singleton<Inventory> { ... };   // public or friend ctor
//   Inventory::Instance()->Add(item);
//   Inventory::Rlease();   // the next Instance() creates a fresh object
//
// Instance() may be called from any thread. Once the instance exists, callers only share
// a reader lock to copy it; while it is missing, the first callers serialise on one
// creation lock, test again under it, and `T` is constructed exactly once, under the
// creation lock only (so Rlease() never waits on a running constructor).
// Rlease() may race with Instance(): a caller that got the old object keeps it alive
// through its shared pointer until it lets go.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace zelk::core {

template <class T>
class Singleton {
public:
    /// The instance, created on first use (after `Rlease`, a new one); never null. Errors of T's constructor
    /// reach the caller and leave no instance.
    static std::shared_ptr<T> Instance() {
        if (auto instance = Load())
            return instance;
        std::lock_guard lock(_lock);
        if (auto instance = Load())
            return instance;
        auto created = std::shared_ptr<T>(new T());
        std::unique_lock write(_guard);
        _instance = created;
        return created;
    }

    /// Drops the instance (the name is spelled so in the framework's API). The object is
    /// destroyed when its last holder lets go, outside any lock of this class.
    static void Rlease() {
        std::shared_ptr<T> released;
        std::unique_lock write(_guard);
        released.swap(_instance);
        write.unlock();
    }

protected:
    Singleton() = default;
    ~Singleton() = default;
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static std::shared_ptr<T> Load() {
        std::shared_lock read(_guard);
        return _instance;
    }

    static inline std::shared_ptr<T> _instance;
    static inline std::shared_mutex _guard;  // guards _instance itself
    static inline std::mutex _lock;          // serialises creation
};

}  // namespace zelk::core
