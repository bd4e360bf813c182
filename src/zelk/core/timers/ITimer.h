// The timer queue contract: callbacks due at absolute times (Unix milliseconds on
// TimeUtils::NowMs()), once or at a fixed interval, cancelled lazily by id.
#pragma once

#include <cstdint>
#include <functional>

namespace zelk::core {

class ITimer {
public:
    virtual ~ITimer() = default;

    /// Schedules `callback` at `startTime` (Unix ms), then every `intervalTime` ms after
    /// each run (0 = once). Returns the task's id, never 0.
    virtual uint32_t AddTask(int64_t startTime, uint32_t intervalTime, std::function<void()> callback) = 0;
    /// Marks the task cancelled; unknown or ended ids are ignored.
    virtual void CancelTask(uint32_t timerId) = 0;
};

}  // namespace zelk::core
