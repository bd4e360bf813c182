/*
 * Derives server time by adding one stored offset to a replaceable device clock, and builds day,
 * week and month boundaries on that sum. The offset is 0 until UpdateServerTime sets it, so NowMs
 * first equals device time. Clock and offset are atomics, while the named stopwatch records sit in
 * an unlocked map for the main thread. Those records use a steady clock, so changes to the system
 * clock or the offset do not disturb elapsed times.
 */
#include "zelk/core/utils/TimeUtils.h"

#include <atomic>
#include <chrono>
#include <unordered_map>

#include <fmt/format.h>

#include "zelk/core/base/Exception.h"
#include "zelk/core/log/Log.h"

namespace zelk::core {
namespace {

using Stopwatch = std::chrono::steady_clock;

struct Record {
    Stopwatch::time_point start;
    int printCount = 0;
};

// Slot 0 is a filler that lets months 1 to 12 index directly; GetMonthDayCount handles the 29th of
// February.
constexpr int kMonthDayCount[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int64_t SystemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::atomic<TimeUtils::DeviceClock> deviceClock{&SystemNowMs};
std::atomic<int64_t> clientTimeOffset{0};

// Main thread only, like the records themselves.
std::unordered_map<std::string, Record>& RecordDict() {
    static std::unordered_map<std::string, Record> records;
    return records;
}

void LogNotStarted(const std::string& label) {
    Log::Error("[" + label + "] 没有开始记录时间");
}

int64_t StartOfDaySec(const DateTime& utc) {
    return utc.Date().MillisecondsSinceEpoch() / 1000;
}

}  // namespace

void TimeUtils::SetDeviceClock(DeviceClock clock) {
    // A null pointer is never stored, so DeviceNowMs can call the clock unchecked. The offset
    // still refers to the previous clock until UpdateServerTime runs again.
    deviceClock.store(clock != nullptr ? clock : &SystemNowMs);
}

int64_t TimeUtils::DeviceNowMs() {
    return deviceClock.load(std::memory_order_relaxed)();
}

void TimeUtils::UpdateServerTime(int64_t ts) {
    // With ts 5000 and the device at 4200 the offset is 800, so at device time 4300 NowMs gives
    // 5100.
    clientTimeOffset.store(ts - DeviceNowMs());
}

int64_t TimeUtils::ClientTimeOffset() {
    return clientTimeOffset.load();
}

int64_t TimeUtils::NowMs() {
    return DeviceNowMs() + clientTimeOffset.load(std::memory_order_relaxed);
}

int64_t TimeUtils::Now() {
    return NowMs() / 1000;
}

DateTime TimeUtils::NowDateTime() {
    return ToUtcDateTimeMs(NowMs());
}

DateTime TimeUtils::GetServerStartTime() {
    return DateTime(0, DateTimeKind::Utc);
}

int64_t TimeUtils::ToUnixStampMs(const DateTime& dateTime) {
    return dateTime.ToUniversalTime().MillisecondsSinceEpoch();
}

int64_t TimeUtils::ToUnixStamp(const DateTime& dateTime) {
    return ToUnixStampMs(dateTime) / 1000;
}

DateTime TimeUtils::ToUtcDateTime(int64_t ts) {
    return ToUtcDateTimeMs(ts * 1000);
}

DateTime TimeUtils::ToUtcDateTimeMs(int64_t ts) {
    return DateTime(ts, DateTimeKind::Utc);
}

DateTime TimeUtils::ToLocalDateTime(int64_t ts) {
    return ToLocalDateTimeMs(ts * 1000);
}

DateTime TimeUtils::ToLocalDateTimeMs(int64_t ts) {
    return ToUtcDateTimeMs(ts).ToLocalTime();
}

int64_t TimeUtils::TimeOfToday() {
    return StartOfDaySec(NowDateTime());
}

int64_t TimeUtils::TimeOfWeek() {
    const DateTime now = NowDateTime();
    // Rotates a week that starts with Sunday as 0 into one that starts with Monday: Sunday 0
    // becomes 6, Monday 1 becomes 0. The single reading in `now` keeps weekday and date consistent
    // if midnight passes during the call.
    const int daysSinceMonday = (now.DayOfWeek() + 6) % 7;
    return StartOfDaySec(now) - daysSinceMonday * DaySeconds;
}

int64_t TimeUtils::TimeOfMonth() {
    const DateTime now = NowDateTime();
    return StartOfDaySec(now) - (now.Day() - 1) * DaySeconds;
}

int64_t TimeUtils::TimeOfNextMonth() {
    const DateTime now = NowDateTime();
    // Counts today as well, so the sum lands on the 1st: on 30 January it is 31 - 30 + 1 = 2 days.
    // UTC days have no daylight saving shifts, so whole multiples of DaySeconds are exact.
    const int remaining = GetMonthDayCount(now.Month(), now.Year()) - now.Day() + 1;
    return StartOfDaySec(now) + remaining * DaySeconds;
}

int TimeUtils::GetMonthDayCount(int month, int year) {
    if (month < 0 || month > 12) {
        throw ArgumentOutOfRangeException("month must be 0 to 12.");
    }
    if (month == 0) {
        // Month 0 means the current server month and also replaces the year passed in; year 0
        // alone replaces only the year.
        const DateTime now = NowDateTime();
        month = now.Month();
        year = now.Year();
    } else if (year == 0) {
        year = NowDateTime().Year();
    }
    return month == 2 && IsLeapYear(year) ? 29 : kMonthDayCount[month];
}

bool TimeUtils::IsLeapYear(int year) {
    if (year == 0)
        year = NowDateTime().Year();
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

DateTime TimeUtils::ConvertTime(int64_t timestampSec, bool useLocalTime) {
    return useLocalTime ? ToLocalDateTime(timestampSec) : ToUtcDateTime(timestampSec);
}

bool TimeUtils::IsSameDay(int64_t timestamp1Sec, int64_t timestamp2Sec, bool useLocalTime) {
    // The zone can change the answer: 82800 and 90000 are 23:00 and 01:00 on either side of UTC
    // midnight, but fall on the same day at UTC+2.
    return ConvertTime(timestamp1Sec, useLocalTime).Date() == ConvertTime(timestamp2Sec, useLocalTime).Date();
}

bool TimeUtils::IsSameMonth(int64_t timestamp1Sec, int64_t timestamp2Sec, bool useLocalTime) {
    const DateTime a = ConvertTime(timestamp1Sec, useLocalTime);
    const DateTime b = ConvertTime(timestamp2Sec, useLocalTime);
    return a.Year() == b.Year() && a.Month() == b.Month();
}

bool TimeUtils::IsSameYear(int64_t timestamp1Sec, int64_t timestamp2Sec, bool useLocalTime) {
    return ConvertTime(timestamp1Sec, useLocalTime).Year() == ConvertTime(timestamp2Sec, useLocalTime).Year();
}

void TimeUtils::StartRecord(const std::string& label) {
    // Starting a label again overwrites its record, which restarts both the time and the print
    // count.
    RecordDict()[label] = Record{Stopwatch::now(), 0};
    Log::Info("[" + label + "] 开始记录时间");
}

void TimeUtils::PrintRecord(const std::string& label) {
    auto it = RecordDict().find(label);
    if (it == RecordDict().end()) {
        LogNotStarted(label);
        return;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Stopwatch::now() - it->second.start).count();
    Log::Info(fmt::format("[{}][{}] 记录时间, 耗时: {} ms", label, it->second.printCount, elapsed));
    // Raised after logging, so the first line shows 0. The start time stays, so each print gives
    // the time since StartRecord, not since the last print.
    ++it->second.printCount;
}

void TimeUtils::StopRecord(const std::string& label) {
    // Drops the record without logging a time, so a final PrintRecord has to come first.
    if (RecordDict().erase(label) == 0)
        LogNotStarted(label);
}

void TimeUtils::LogExecuteTime(std::string_view label, int64_t elapsedMs) {
    Log::Info(fmt::format("[{}] 执行耗时: {} ms", label, elapsedMs));
}

void TimeUtils::LogNullMethod() {
    Log::Error("方法不能为空");
}

void TimeUtils::LogExecuteError(std::string_view label, std::string_view message) {
    Log::Error(fmt::format("[{}] 执行出错: {}", label, message));
}

}  // namespace zelk::core
