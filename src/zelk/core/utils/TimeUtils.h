// The framework's clock: device time corrected by one offset to the game server's time,
// Unix time stamp <-> DateTime conversions, UTC day/week/month boundaries, calendar
// helpers and simple execution-time records.
//
//   TimeUtils::UpdateServerTime(serverNowMs);  // once the server's time is known
//   int64_t due = TimeUtils::NowMs() + 500;    // every "now" is server time
//   bool fresh = now < TimeUtils::TimeOfTomorrow();
//
// Time stamps are Unix seconds unless the name ends in Ms. NowMs() and the conversions
// may be called from any thread; the records (StartRecord, PrintRecord, StopRecord) and
// CalcExecuteTime belong to the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "async/Task.h"
#include "zelk/core/utils/DateTime.h"

namespace zelk::core {

class TimeUtils {
public:
    static constexpr int64_t MinuteSeconds = 60;      ///< Seconds in a minute.
    static constexpr int64_t HourSeconds = 3600;      ///< Seconds in an hour.
    static constexpr int64_t DaySeconds = 86400;      ///< Seconds in 24 hours.
    static constexpr int64_t WeekSeconds = 604800;    ///< Seconds in 7 days.
    static constexpr int64_t MonthSeconds = 2592000;  ///< Seconds in 30 days (a fixed month).

    /// The device clock: current UTC time in Unix milliseconds.
    using DeviceClock = int64_t (*)();
    /// Replaces the device clock (tests); nullptr restores the system clock. Set it while
    /// no other thread reads the time.
    static void SetDeviceClock(DeviceClock clock);
    /// The device clock's current UTC time in Unix milliseconds, without the server offset.
    static int64_t DeviceNowMs();

    /// `ts` is the server's current time in Unix milliseconds; from now on NowMs() follows
    /// the server. Any thread.
    static void UpdateServerTime(int64_t ts);
    /// Server time minus device time, in milliseconds (0 before the first update).
    static int64_t ClientTimeOffset();

    /// The server-adjusted now in Unix milliseconds: device time plus `ClientTimeOffset()`.
    /// Any thread.
    static int64_t NowMs();
    /// NowMs() / 1000, truncated.
    static int64_t Now();
    /// The server-adjusted now as a UTC reading.
    static DateTime NowDateTime();
    /// 1970-01-01 00:00:00 UTC.
    static DateTime GetServerStartTime();

    /// Whole seconds from the epoch to `dateTime`, truncated toward zero. A value not
    /// marked UTC is taken as local time and converted first.
    static int64_t ToUnixStamp(const DateTime& dateTime);
    /// The same in whole milliseconds.
    static int64_t ToUnixStampMs(const DateTime& dateTime);

    /// The Unix seconds `ts` as a UTC reading (same as ToUtcDateTime).
    static DateTime ToDateTime(int64_t ts) { return ToUtcDateTime(ts); }
    /// The Unix seconds `ts` as a UTC reading.
    static DateTime ToUtcDateTime(int64_t ts);
    /// The Unix milliseconds `ts` as a UTC reading (same as ToUtcDateTimeMs).
    static DateTime ToDateTimeMs(int64_t ts) { return ToUtcDateTimeMs(ts); }
    /// The Unix milliseconds `ts` as a UTC reading.
    static DateTime ToUtcDateTimeMs(int64_t ts);
    /// The instant as a reading of the device's local zone, with the offset in force at
    /// that instant.
    static DateTime ToLocalDateTime(int64_t ts);
    /// As ToLocalDateTime, for Unix milliseconds.
    static DateTime ToLocalDateTimeMs(int64_t ts);

    /// Boundaries on the server-adjusted clock, in UTC, as Unix seconds.
    static int64_t TimeOfToday();
    /// 00:00 UTC of the next day.
    static int64_t TimeOfTomorrow() { return TimeOfToday() + DaySeconds; }
    /// 00:00 of this week's Monday (a Sunday belongs to the week that began 6 days before).
    static int64_t TimeOfWeek();
    /// 00:00 UTC of next week's Monday.
    static int64_t TimeOfNextWeek() { return TimeOfWeek() + WeekSeconds; }
    /// 00:00 UTC of the first day of this month.
    static int64_t TimeOfMonth();
    /// 00:00 UTC of the first day of next month.
    static int64_t TimeOfNextMonth();

    /// Days in `month` (1..12) of `year`; month 0 is the current month of the current
    /// year, year 0 the current year. Throws ArgumentOutOfRangeException outside 0..12.
    static int GetMonthDayCount(int month = 0, int year = 0);
    /// Gregorian rule; year 0 is the current year.
    static bool IsLeapYear(int year = 0);

    /// True when two Unix-second stamps fall on the same calendar date, read in the device's
    /// local zone, or as plain UTC dates when `useLocalTime` is false.
    static bool IsSameDay(int64_t timestamp1Sec, int64_t timestamp2Sec, bool useLocalTime = true);
    /// True when both stamps fall in the same year and month, read as for IsSameDay.
    static bool IsSameMonth(int64_t timestamp1Sec, int64_t timestamp2Sec, bool useLocalTime = true);
    /// True when both stamps fall in the same year, read as for IsSameDay.
    static bool IsSameYear(int64_t timestamp1Sec, int64_t timestamp2Sec, bool useLocalTime = true);

    /// Starts (or restarts) the stopwatch of `label`.
    static void StartRecord(const std::string& label);
    /// Logs the running time of `label` and counts the print.
    static void PrintRecord(const std::string& label);
    /// Forgets the stopwatch of `label`; an error line when it was not started.
    static void StopRecord(const std::string& label);

    /// Runs `method` (any callable without arguments) and logs "[label] 执行耗时: N ms"
    /// when its work is over. A method returning an async::Task is awaited (without
    /// blocking) and timed until that task completes. A failure is logged as
    /// "[label] 执行出错: <message>" and the returned task still completes normally; a null
    /// method (function pointer or std::function) logs "方法不能为空". Main thread.
    template <class F>
    static async::Task<> CalcExecuteTime(std::string label, F method);

private:
    template <class F>
    static constexpr bool IsNullable = std::is_pointer_v<F> || std::is_member_pointer_v<F> ||
                                       std::is_null_pointer_v<F> || requires(const F& f) {
        typename F::result_type;
        { f == nullptr } -> std::convertible_to<bool>;
    };
    template <class R>
    static constexpr bool IsTask = requires(R r) {
        typename R::value_type;
        { r.Valid() } -> std::convertible_to<bool>;
        requires std::is_same_v<R, async::Task<typename R::value_type>>;
    };

    static void LogExecuteTime(std::string_view label, int64_t elapsedMs);
    static void LogExecuteError(std::string_view label, std::string_view message);
    static void LogNullMethod();

    static DateTime ConvertTime(int64_t timestampSec, bool useLocalTime);
};

template <class F>
async::Task<> TimeUtils::CalcExecuteTime(std::string label, F method) {
    if constexpr (IsNullable<F>) {
        if (method == nullptr) {
            LogNullMethod();
            co_return;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        using Result = std::invoke_result_t<F&>;
        if constexpr (IsTask<Result>) {
            Result work = std::invoke(method);
            if (work.Valid())
                co_await std::move(work);
        } else {
            std::invoke(method);
        }
    } catch (const std::exception& e) {
        LogExecuteError(label, e.what());
    } catch (...) {
        LogExecuteError(label, "unknown error");
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    LogExecuteTime(label, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace zelk::core
