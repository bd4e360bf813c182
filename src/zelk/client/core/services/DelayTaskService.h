// A seconds-based front end for one-shot delays on the schedule service.
//
//   DelayTaskService::Instance()->AddTask(1.5f, [] { Hide(); });
//
// Created after ScheduleService ("DelayTaskService depends on ScheduleService"
// otherwise). Thread affinity: main thread only; callbacks run inside the schedule
// service's frame update.
#pragma once

#include <cstdint>
#include <functional>

#include "zelk/client/core/module/IModule.h"
#include "zelk/client/core/module/ModuleSingleton.h"

namespace zelk::client {

class DelayTaskService : public ModuleSingleton<DelayTaskService>, public IModule {
public:
    /// Runs the callback after `delayTime` seconds, rounded down to whole milliseconds.
    /// Zero or negative runs it at the schedule service's next update; a value that is
    /// not finite or does not fit 32 bits becomes the smallest 32-bit int. Returns the
    /// timer id.
    uint32_t AddTask(float delayTime, std::function<void()> callback);
    /// Cancels the delay with that timer id before it runs; unknown or already run ids are ignored.
    void CancelTask(uint32_t timerId);

    /// The milliseconds AddTask schedules for `delayTime` seconds.
    static int32_t ToMilliseconds(float delayTime);

    void OnCreate(const std::any& createParam) override;
    void OnUpdate() override;
    void OnDestroy() override;
};

}  // namespace zelk::client
