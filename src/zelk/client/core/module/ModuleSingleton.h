// The base that gives a module class one instance and a static accessor:
//
//   class Inventory : public ModuleSingleton<Inventory>, public IModule { ... };
//   Engine::CreateModule<Inventory>();
//   Inventory::Instance()->Add(item);
//
// The slot is filled by the constructor, before OnCreate runs, and stays filled after
// the module is destroyed or torn down: a second construction of the same class throws
// "<type> instance already created." until DestroySingleton() clears the slot. While
// the slot is filled it keeps the module object alive, so Instance() never dangles.
//
// Thread affinity: Instance() and TryGetInstance() may be called from any thread (the
// slot is atomic); construction and DestroySingleton() belong to the main thread.
#pragma once

#include <atomic>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace zelk::client {

class Engine;

namespace detail {
/// Writes "<type> is not create. Use Engine.CreateModule create." to the engine's error log.
void LogModuleNotCreated(std::type_index type);
/// Throws "<type> instance already created.".
[[noreturn]] void ThrowModuleAlreadyCreated(std::type_index type);
}  // namespace detail

template <class T>
class ModuleSingleton {
public:
    /// The instance; when there is none, writes an error line to the engine's log and
    /// returns null.
    static T* Instance() {
        T* instance = TryGetInstance();
        if (instance == nullptr)
            detail::LogModuleNotCreated(typeid(T));
        return instance;
    }

    /// The instance or null, without the error line.
    static T* TryGetInstance() noexcept {
        ModuleSingleton* slot = _instance.load(std::memory_order_acquire);
        return slot != nullptr ? static_cast<T*>(slot) : nullptr;
    }

    /// Clears the slot, so the class can be created again. Call it from the module's
    /// OnDestroy (the engine still holds the module then); the object is freed once the
    /// engine lets go of it too.
    static void DestroySingleton() {
        _instance.store(nullptr, std::memory_order_release);
        std::shared_ptr<void> owner = std::move(_owner);
    }

protected:
    ModuleSingleton() {
        ModuleSingleton* expected = nullptr;
        if (!_instance.compare_exchange_strong(expected, this, std::memory_order_acq_rel)) {
            detail::ThrowModuleAlreadyCreated(typeid(T));
        }
    }
    ~ModuleSingleton() {
        // Only reached for an object that is not (or no longer) held by the slot, or one
        // whose own constructor failed after this base was built.
        ModuleSingleton* self = this;
        _instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    }
    ModuleSingleton(const ModuleSingleton&) = delete;
    ModuleSingleton& operator=(const ModuleSingleton&) = delete;

private:
    friend class Engine;
    /// The engine hands the slot a share of the module it created.
    static void Adopt(std::shared_ptr<void> owner) { _owner = std::move(owner); }

    static inline std::atomic<ModuleSingleton*> _instance{nullptr};
    static inline std::shared_ptr<void> _owner;
};

}  // namespace zelk::client
