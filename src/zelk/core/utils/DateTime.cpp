/*
 * Stores a date and time as a count of milliseconds since 1970 and derives every field from it on
 * demand. The count is split by floor division into a day number, which chrono turns into year,
 * month and day, and a non-negative rest, which gives the time of day. The kind affects only the
 * conversions between UTC and local time, where the C library supplies the zone rules.
 */
#include "zelk/core/utils/DateTime.h"

#include <chrono>
#include <ctime>

#include "zelk/core/base/Exception.h"

namespace zelk::core {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Rounds toward negative infinity, where plain division rounds toward zero. FloorDiv(-1, 1000) is
// 0 - 1 = -1, so times before 1970 fall in the right second and day. The divisor must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

year_month_day Civil(int64_t dayNumber) {
    return year_month_day{sys_days{days{dayNumber}}};
}

int64_t FloorSeconds(int64_t ms) {
    return FloorDiv(ms, 1000);
}

/// Local zone offset east of UTC, in milliseconds, in force at the UTC instant `utcMs`.
int64_t LocalOffsetMs(int64_t utcMs) {
    const std::time_t seconds = static_cast<std::time_t>(FloorSeconds(utcMs));
    std::tm local{};
    // When the C library cannot convert the instant, the offset is 0 and the local reading equals
    // UTC.
    if (::localtime_r(&seconds, &local) == nullptr)
        return 0;
    return static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

}  // namespace

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second, int millisecond,
                             DateTimeKind kind) {
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // Chrono types accept out-of-range numbers without an error, hence the explicit tests. ok()
    // adds the length of the month: 29 February passes in 2024 but not in 2023.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || !date.ok()) {
        throw ArgumentOutOfRangeException(
            "Year, Month, and Day parameters describe an un-representable DateTime.");
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999) {
        throw ArgumentOutOfRangeException(
            "Hour, Minute, and Second parameters describe an un-representable DateTime.");
    }
    const int64_t dayNumber = sys_days{date}.time_since_epoch().count();
    // The hour is widened first so that the arithmetic runs in 64 bits. 12:00 gives 43200000,
    // added to the milliseconds of all preceding days.
    const int64_t ms = ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millisecond;
    return DateTime(dayNumber * MillisecondsPerDay + ms, kind);
}

// One millisecond before 1970 is day -1, which leaves 86399999 ms as the time of day,
// 23:59:59.999.
int64_t DateTime::DayNumber() const {
    return FloorDiv(_milliseconds, MillisecondsPerDay);
}

int DateTime::Year() const {
    return static_cast<int>(Civil(DayNumber()).year());
}
int DateTime::Month() const {
    return static_cast<int>(static_cast<unsigned>(Civil(DayNumber()).month()));
}
int DateTime::Day() const {
    return static_cast<int>(static_cast<unsigned>(Civil(DayNumber()).day()));
}
int DateTime::Hour() const {
    return static_cast<int>(MillisecondOfDay() / 3600000);
}
int DateTime::Minute() const {
    return static_cast<int>(MillisecondOfDay() / 60000 % 60);
}
int DateTime::Second() const {
    return static_cast<int>(MillisecondOfDay() / 1000 % 60);
}
int DateTime::Millisecond() const {
    return static_cast<int>(MillisecondOfDay() % 1000);
}

// The added 7 keeps the remainder non-negative before 1970: day -1 gives (-1 + 7 + 4) % 7 = 3, a
// Wednesday.
int DateTime::DayOfWeek() const {
    // 1970-01-01 was a Thursday.
    return static_cast<int>((DayNumber() % 7 + 7 + 4) % 7);
}

DateTime DateTime::Date() const {
    return DateTime(DayNumber() * MillisecondsPerDay, _kind);
}

DateTime DateTime::ToUniversalTime() const {
    if (_kind == DateTimeKind::Utc)
        return *this;
    const int64_t dayNumber = DayNumber();
    const year_month_day date = Civil(dayNumber);
    const int64_t msOfDay = MillisecondOfDay();
    std::tm reading{};
    // The C structure counts years from 1900 and months from 0.
    reading.tm_year = static_cast<int>(date.year()) - 1900;
    reading.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    reading.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    reading.tm_hour = static_cast<int>(msOfDay / 3600000);
    reading.tm_min = static_cast<int>(msOfDay / 60000 % 60);
    reading.tm_sec = static_cast<int>(msOfDay / 1000 % 60);
    reading.tm_isdst = -1;  // let the zone rules decide
    const std::time_t seconds = ::mktime(&reading);
    // mktime works in whole seconds, so the milliseconds are set aside and added back here.
    return DateTime(static_cast<int64_t>(seconds) * 1000 + msOfDay % 1000, DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const {
    if (_kind == DateTimeKind::Local)
        return *this;
    // The offset is looked up at the UTC instant, so daylight saving is applied as of that moment.
    // With a zone 8 hours east, 12:00 becomes 20:00.
    return DateTime(_milliseconds + LocalOffsetMs(_milliseconds), DateTimeKind::Local);
}

}  // namespace zelk::core
