#include "zelk/client/core/services/DelayTaskService.h"

#include <cmath>
#include <limits>

#include "zelk/client/Engine.h"
#include "zelk/client/core/services/ScheduleService.h"
#include "zelk/core/base/Exception.h"

namespace zelk::client {

int32_t DelayTaskService::ToMilliseconds(float delayTime) {
    // Single-precision product, as the seconds are given: 0.7f becomes 700 ms, not 699.
    const float product = delayTime * 1000.0f;
    const double ms = std::floor(static_cast<double>(product));
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    // Out of range (and NaN, and infinities) yields the smallest int, as the processor's
    // own conversion does.
    if (!(ms >= kMin && ms <= kMax))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(ms);
}

uint32_t DelayTaskService::AddTask(float delayTime, std::function<void()> callback) {
    return ScheduleService::Instance()->AddTask(ToMilliseconds(delayTime), 0, std::move(callback));
}

void DelayTaskService::CancelTask(uint32_t timerId) {
    ScheduleService::Instance()->CancelTask(timerId);
}

void DelayTaskService::OnCreate(const std::any&) {
    if (!Engine::Contains("ScheduleService"))
        throw core::Exception("DelayTaskService depends on ScheduleService");
}

void DelayTaskService::OnUpdate() {}
void DelayTaskService::OnDestroy() {}

}  // namespace zelk::client
