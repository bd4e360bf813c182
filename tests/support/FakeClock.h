// Test doubles for time: FakeClock replaces the device clock behind TimeUtils with a
// settable value and clears the server offset; ScopedTimeZone sets the process's local
// time zone (a POSIX TZ string such as "<+08>-8"). Both restore what they replaced.
// Use them from the test's own thread while nothing else reads the clock.
//
//   test::FakeClock clock(DateTime::FromParts(2024, 1, 1, 0, 0, 0, 0, DateTimeKind::Utc));
//   clock.Advance(350);
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "zelk/core/utils/DateTime.h"
#include "zelk/core/utils/TimeUtils.h"

namespace zelk::core::test {

class FakeClock {
public:
    explicit FakeClock(int64_t nowMs = 1700000000000) {
        Set(nowMs);
        TimeUtils::SetDeviceClock(&Read);
        TimeUtils::UpdateServerTime(nowMs);  // offset 0
    }
    explicit FakeClock(const DateTime& utc) : FakeClock(utc.MillisecondsSinceEpoch()) {}
    ~FakeClock() {
        TimeUtils::UpdateServerTime(Read());  // offset back to 0
        TimeUtils::SetDeviceClock(nullptr);
    }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    static void Set(int64_t nowMs) { _now.store(nowMs); }
    static void Set(const DateTime& utc) { Set(utc.MillisecondsSinceEpoch()); }
    static void Advance(int64_t ms) { _now.fetch_add(ms); }
    static int64_t Read() { return _now.load(); }

private:
    static inline std::atomic<int64_t> _now{0};
};

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            _previous = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (_previous) {
            ::setenv("TZ", _previous->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> _previous;
};

}  // namespace zelk::core::test
