// Runs work once after a delay or repeatedly at an interval, in milliseconds on the
// server-adjusted clock (TimeUtils::NowMs). It owns a timer queue and ticks it once per
// frame.
//
//   uint32_t id = ScheduleService::Instance()->AddTask(500, 0, [] { Blink(); });
//   ScheduleService::Instance()->CancelTask(id);
//
// Thread affinity: main thread only. Callbacks run on the main thread inside the
// service's frame update, in due-time order (see Timer for the rules within one tick).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "zelk/client/core/module/IModule.h"
#include "zelk/client/core/module/ModuleSingleton.h"
#include "zelk/core/timers/Timer.h"

namespace zelk::client {

class ScheduleService : public ModuleSingleton<ScheduleService>, public IModule {
public:
    /// First run at NowMs() + delayTime, then every intervalTime ms (0: once). Returns the
    /// timer id.
    uint32_t AddTask(int64_t delayTime, uint32_t intervalTime, std::function<void()> callback);
    /// Marks the task cancelled; unknown or ended ids are ignored.
    void CancelTask(uint32_t timerId);

    void OnCreate(const std::any& createParam) override;
    void OnUpdate() override;
    /// Pending tasks are dropped with the service.
    void OnDestroy() override;

private:
    std::unique_ptr<core::Timer> _timer;
};

}  // namespace zelk::client
