// A callable with identity. Two delegates are equal when they call the same method on
// the same target (or the same free function); a delegate made from a lambda is equal
// only to its own copies. The event bus and the other listener lists compare with it.
//
//   Delegate<void(IEventMessage&)> d(this, &Screen::OnProgress);
//   bus.AddListener<ProgressEvent>(d);  ...  bus.RemoveListener<ProgressEvent>(d);
//   auto l = Delegate<void(IEventMessage&)>([](IEventMessage&) { ... });  // keep `l` to remove it
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

namespace zelk::core {

namespace detail {
/// One counter for every delegate made from a callable, whatever the callable's type, so
/// two such delegates never share an identity.
inline uint64_t NextDelegateIdentity() noexcept {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

template <class Signature>
class Delegate;

/// A callable with identity for signature R(A...): two delegates are equal when they call the same method
/// on the same target or the same free function; one made from a lambda equals only its own copies.
template <class R, class... A>
class Delegate<R(A...)> {
public:
    Delegate() = default;

    /// Calls the free function `fn`; equal to every delegate of the same function.
    Delegate(R (*fn)(A...)) : _invoke(fn != nullptr ? &CallFunction : nullptr), _target(nullptr) {
        Store(fn);
    }

    /// Calls `method` on `target`, which must outlive every call; equal to every delegate of the same target
    /// and method.
    template <class C>
    Delegate(C* target, R (C::*method)(A...)) : _invoke(&CallMethod<C, R (C::*)(A...)>), _target(target) {
        Store(method);
    }

    /// Calls the const `method` on `target`, which must outlive every call; equal to every delegate of the
    /// same target and method.
    template <class C>
    Delegate(const C* target, R (C::*method)(A...) const)
        : _invoke(&CallMethod<const C, R (C::*)(A...) const>), _target(target) {
        Store(method);
    }

    /// Any other callable: the delegate gets a fresh identity that its copies share.
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Delegate> &&
                                                std::is_invocable_r_v<R, F&, A...> &&
                                                !std::is_pointer_v<std::decay_t<F>>>>
    Delegate(F&& f) : _call(std::forward<F>(f)) {
        if (_call)
            _invoke = &CallCallable;
        Store(detail::NextDelegateIdentity());
        _lambda = true;
    }

    /// Throws std::bad_function_call on an empty delegate.
    R operator()(A... a) const {
        if (_invoke == nullptr)
            throw std::bad_function_call();
        return _invoke(*this, std::forward<A>(a)...);
    }
    /// False for a default-constructed (empty) delegate.
    explicit operator bool() const noexcept { return _invoke != nullptr; }
    /// The object a method delegate calls on; null for a free function, a lambda or an empty delegate.
    const void* Target() const noexcept { return _target; }

    /// True when both call the same method on the same target, the same free function, or come from one
    /// lambda delegate; empty delegates are equal.
    friend bool operator==(const Delegate& x, const Delegate& y) noexcept {
        return x._target == y._target && x._lambda == y._lambda && x._method == y._method &&
               (x._invoke != nullptr) == (y._invoke != nullptr);
    }

private:
    // Methods and free functions are called through a function made for their type, with
    // the target and the method pointer kept in the delegate itself: one indirect call to
    // reach the method, no allocation, where a std::function around a capturing lambda
    // would allocate (the capture outgrows its inline buffer) and add a call. Only other
    // callables go through `_call`.
    using Invoker = R (*)(const Delegate&, A&&...);

    template <class M>
    M Load() const {
        M m;
        std::memcpy(&m, _method.data(), sizeof(M));
        return m;
    }
    static R CallFunction(const Delegate& d, A&&... a) {
        return d.Load<R (*)(A...)>()(std::forward<A>(a)...);
    }
    template <class C, class M>
    static R CallMethod(const Delegate& d, A&&... a) {
        C* target = static_cast<C*>(const_cast<void*>(d._target));
        return (target->*d.Load<M>())(std::forward<A>(a)...);
    }
    static R CallCallable(const Delegate& d, A&&... a) { return d._call(std::forward<A>(a)...); }

    template <class M>
    void Store(const M& m) {
        static_assert(sizeof(M) <= sizeof(_method), "method pointer too large");
        static_assert(std::is_trivially_copyable_v<M>);
        std::memcpy(_method.data(), &m, sizeof(M));
    }

    Invoker _invoke = nullptr;
    const void* _target = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> _method{};
    bool _lambda = false;
    std::function<R(A...)> _call;
};

}  // namespace zelk::core
