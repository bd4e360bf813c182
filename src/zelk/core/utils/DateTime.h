// A calendar date and time of day with millisecond precision and a kind: a UTC reading,
// a reading of the device's local time zone, or an unspecified one.
//
//   DateTime utc = DateTime::FromParts(2024, 1, 31, 12, 0, 0, 0, DateTimeKind::Utc);
//   utc.ToLocalTime().Hour();         // the same instant on the device's clock
//   utc.AddDays(1).Month();           // 2
//
// A plain value: copy it freely, use it from any thread. Conversions between UTC and
// local time use the device's time zone (the TZ environment, see tzset(3)) with the
// offset in force at that instant, daylight saving included.
#pragma once

#include <compare>
#include <cstdint>

namespace zelk::core {

enum class DateTimeKind { Unspecified, Utc, Local };

class DateTime {
public:
    static constexpr int64_t MillisecondsPerDay = 86400000;  ///< 24 hours in milliseconds.

    DateTime() = default;
    /// The reading `milliseconds` after 1970-01-01 00:00:00.000 of the clock that `kind` names.
    constexpr DateTime(int64_t milliseconds, DateTimeKind kind) : _milliseconds(milliseconds), _kind(kind) {}

    /// Year 1..9999, month 1..12, day 1..days of that month; out-of-range fields throw
    /// ArgumentOutOfRangeException.
    static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              int millisecond = 0, DateTimeKind kind = DateTimeKind::Unspecified);

    /// The reading as milliseconds after 1970-01-01 00:00:00.000 of its own clock (for a local reading, not
    /// the UTC instant).
    int64_t MillisecondsSinceEpoch() const { return _milliseconds; }
    /// Which clock the reading is on.
    DateTimeKind Kind() const { return _kind; }

    /// The year of the reading, 1..9999 for values made by FromParts; no time-zone conversion (as for every
    /// field).
    int Year() const;
    /// The month, 1..12.
    int Month() const;
    /// The day of the month, from 1.
    int Day() const;
    /// The hour, 0..23.
    int Hour() const;
    /// The minute, 0..59.
    int Minute() const;
    /// The second, 0..59.
    int Second() const;
    /// The millisecond, 0..999.
    int Millisecond() const;
    /// 0 = Sunday, 1 = Monday, ... 6 = Saturday.
    int DayOfWeek() const;
    /// Midnight of the same day, same kind.
    DateTime Date() const;

    /// The reading `value` ms later (earlier when negative), same kind.
    DateTime AddMilliseconds(int64_t value) const { return DateTime(_milliseconds + value, _kind); }
    /// The reading `value` seconds later, same kind.
    DateTime AddSeconds(int64_t value) const { return AddMilliseconds(value * 1000); }
    /// The reading `value` times 24 hours later, same kind (no daylight-saving adjustment).
    DateTime AddDays(int64_t value) const { return AddMilliseconds(value * MillisecondsPerDay); }

    /// The same instant as a UTC reading; a local or unspecified value is taken as local.
    DateTime ToUniversalTime() const;
    /// The same instant as a local reading; a UTC or unspecified value is taken as UTC.
    DateTime ToLocalTime() const;

    /// Readings compare by value; the kind is not looked at.
    friend bool operator==(const DateTime& a, const DateTime& b) {
        return a._milliseconds == b._milliseconds;
    }
    /// Orders readings by value; the kind is not looked at.
    friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
        return a._milliseconds <=> b._milliseconds;
    }

private:
    int64_t DayNumber() const;
    int64_t MillisecondOfDay() const { return _milliseconds - DayNumber() * MillisecondsPerDay; }

    int64_t _milliseconds = 0;
    DateTimeKind _kind = DateTimeKind::Unspecified;
};

}  // namespace zelk::core
