// Waits for a completion source for as long as the framework engine lives. Launch steps
// wait for things that may never come (the user's choice on a panel, the go-ahead of a
// download); when the application ends first, the engine's root object goes and the wait
// fails with async::BrokenPromise, so the waiting chain of tasks unwinds and frees itself
// instead of outliving the application.
//
//   async::Promise<bool> done;
//   bool ok = co_await AwaitWhileEngineRuns(done);
//
// Thread affinity: main thread only, after Engine::Initialize.
#pragma once

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "async/Task.h"
#include "platform/engine/objects/Component.h"
#include "platform/engine/objects/GameObject.h"
#include "platform/engine/objects/Object.h"
#include "zelk/client/Engine.h"
#include "zelk/core/base/Exception.h"

namespace launch_detail {

/// Runs its action when it is destroyed, unless disarmed first. Lives on the engine's
/// root object, so the engine's tear-down destroys it.
class RunOnEngineEnd : public engine::Component {
public:
    void Arm(std::function<void()> action) { _action = std::move(action); }
    void Disarm() { _action = nullptr; }
    void OnDestroy() override {
        if (auto action = std::exchange(_action, nullptr))
            action();
    }

private:
    std::function<void()> _action;
};

template <class T>
async::Task<T> DisarmAfter(async::Task<T> wait, engine::Weak<RunOnEngineEnd> guard) {
    auto disarm = [&guard] {
        if (RunOnEngineEnd* g = guard.Get()) {
            g->Disarm();
            engine::Object::Destroy(g);
        }
    };
    if constexpr (std::is_void_v<T>) {
        co_await std::move(wait);
        disarm();
    } else {
        T value = co_await std::move(wait);
        disarm();
        co_return value;
    }
}

}  // namespace launch_detail

template <class T>
async::Task<T> AwaitWhileEngineRuns(const async::Promise<T>& source) {
    engine::GameObject* root = zelk::client::Engine::EngineObject();
    if (root == nullptr)
        throw zelk::core::InvalidOperationException("The engine is not initialized.");
    auto* guard = root->AddComponent<launch_detail::RunOnEngineEnd>();
    guard->Arm([source] { source.TrySetException(std::make_exception_ptr(async::BrokenPromise())); });
    return launch_detail::DisarmAfter(source.GetTask(), engine::Weak<launch_detail::RunOnEngineEnd>(guard));
}
