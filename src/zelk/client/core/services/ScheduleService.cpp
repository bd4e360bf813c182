/*
 * Turns relative delays into absolute due times for the timer it owns, and ticks that timer each
 * frame. OnCreate builds the timer, so it must run before tasks are added, cancelled or ticked.
 */
#include "zelk/client/core/services/ScheduleService.h"

#include "zelk/core/utils/TimeUtils.h"

namespace zelk::client {

uint32_t ScheduleService::AddTask(int64_t delayTime, uint32_t intervalTime, std::function<void()> callback) {
    return _timer->AddTask(core::TimeUtils::NowMs() + delayTime, intervalTime, std::move(callback));
}

void ScheduleService::CancelTask(uint32_t timerId) {
    _timer->CancelTask(timerId);
}

void ScheduleService::OnCreate(const std::any&) {
    _timer = std::make_unique<core::Timer>();
}

void ScheduleService::OnUpdate() {
    _timer->Tick();
}

void ScheduleService::OnDestroy() {}

}  // namespace zelk::client
