/*
 * Checks TimeUtils together with the DateTime type and the database text forms beneath it.
 * FakeClock replaces the device clock and ScopedTimeZone the local zone, so calendar results do
 * not depend on the machine or the day of the run. Day, week and month starts are computed in UTC
 * from the clock plus the server offset, whereas the same-day comparisons read local time unless
 * told otherwise. The recording and timing tests read their results from captured log lines, whose
 * order and text are part of the expectation.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/extensions/DateTimeExtension.h"
#include "zelk/core/utils/TimeUtils.h"

namespace zelk::core {
namespace {

DateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return DateTime::FromParts(y, mo, d, h, mi, s, ms, DateTimeKind::Utc);
}
// The division drops milliseconds toward zero; the calendar tests pass whole seconds, so nothing
// is lost there.
int64_t Sec(const DateTime& utc) {
    return utc.MillisecondsSinceEpoch() / 1000;
}

TEST(TimeUtils, ServerOffsetMovesEveryNowAndTheUtcDay) {
    test::FakeClock clock(Utc(2024, 3, 10, 23, 30));
    EXPECT_EQ(TimeUtils::TimeOfToday(), Sec(Utc(2024, 3, 10)));

    // The argument is the server's time in milliseconds, and what is kept is its difference from
    // the device clock. Here the server is one hour ahead, so 23:30 on 10 March becomes 00:30 on
    // the 11th and both day boundaries move on by one day.
    TimeUtils::UpdateServerTime(clock.Read() + 3600000);
    EXPECT_EQ(TimeUtils::ClientTimeOffset(), 3600000);
    EXPECT_EQ(TimeUtils::NowMs(), clock.Read() + 3600000);
    EXPECT_EQ(TimeUtils::NowDateTime(), Utc(2024, 3, 11, 0, 30));
    EXPECT_EQ(TimeUtils::TimeOfToday(), Sec(Utc(2024, 3, 11)));
    EXPECT_EQ(TimeUtils::TimeOfTomorrow(), Sec(Utc(2024, 3, 12)));

    clock.Advance(1000);
    EXPECT_EQ(TimeUtils::NowMs(), clock.Read() + 3600000) << "the offset stays, the device clock runs";
}

TEST(TimeUtils, NowTruncatesToWholeSeconds) {
    // The clock is set in milliseconds: 1999 is still second 1. The expected values also need a
    // server offset of 0, since an offset of one hour would turn the first result into 3601.
    test::FakeClock clock(1999);
    EXPECT_EQ(TimeUtils::Now(), 1);
    clock.Set(2000);
    EXPECT_EQ(TimeUtils::Now(), 2);
}

TEST(TimeUtils, WeekAndMonthBoundaries) {
    struct Case {
        const char* name;
        DateTime now, week, month, nextMonth;
    };
    // Weeks start on Monday at 00:00 UTC, so a Sunday belongs to the week begun six days earlier,
    // and Wednesday 1 January 2025 to the one begun on 30 December 2024. Months are cut
    // independently of that: for the same instant the month starts after the week does.
    const std::vector<Case> cases = {
        {"Monday 00:00", Utc(2024, 1, 1), Utc(2024, 1, 1), Utc(2024, 1, 1), Utc(2024, 2, 1)},
        {"Sunday 23:59", Utc(2024, 1, 7, 23, 59, 59), Utc(2024, 1, 1), Utc(2024, 1, 1), Utc(2024, 2, 1)},
        {"31 January", Utc(2024, 1, 31, 18), Utc(2024, 1, 29), Utc(2024, 1, 1), Utc(2024, 2, 1)},
        {"February, common year", Utc(2023, 2, 14), Utc(2023, 2, 13), Utc(2023, 2, 1), Utc(2023, 3, 1)},
        {"29 February, leap year", Utc(2024, 2, 29, 12), Utc(2024, 2, 26), Utc(2024, 2, 1), Utc(2024, 3, 1)},
        {"week across the year", Utc(2025, 1, 1), Utc(2024, 12, 30), Utc(2025, 1, 1), Utc(2025, 2, 1)},
        {"31 December", Utc(2024, 12, 31, 23, 59), Utc(2024, 12, 30), Utc(2024, 12, 1), Utc(2025, 1, 1)},
    };
    test::FakeClock clock;
    for (const auto& c : cases) {
        clock.Set(c.now);
        EXPECT_EQ(TimeUtils::TimeOfWeek(), Sec(c.week)) << c.name;
        // Adding a constant is enough because UTC days have no daylight-saving shifts; the next
        // month has no such constant and needs its own expected date.
        EXPECT_EQ(TimeUtils::TimeOfNextWeek(), Sec(c.week) + TimeUtils::WeekSeconds) << c.name;
        EXPECT_EQ(TimeUtils::TimeOfMonth(), Sec(c.month)) << c.name;
        EXPECT_EQ(TimeUtils::TimeOfNextMonth(), Sec(c.nextMonth)) << c.name;
    }
}

TEST(TimeUtils, MonthDayCountAndLeapYears) {
    // The month comes first and the year second. A year divisible by 100 is a leap year only if
    // 400 divides it too, hence 28 days in February 2100 but 29 in February 2000.
    EXPECT_EQ(TimeUtils::GetMonthDayCount(2, 2100), 28);
    EXPECT_EQ(TimeUtils::GetMonthDayCount(2, 2000), 29);
    EXPECT_EQ(TimeUtils::GetMonthDayCount(2, 2023), 28);
    EXPECT_EQ(TimeUtils::GetMonthDayCount(2, 2024), 29);
    EXPECT_EQ(TimeUtils::GetMonthDayCount(4, 2023), 30);
    EXPECT_EQ(TimeUtils::GetMonthDayCount(12, 2023), 31);
    for (int year : {2000, 2024, 1600})
        EXPECT_TRUE(TimeUtils::IsLeapYear(year)) << year;
    for (int year : {2100, 1900, 2023})
        EXPECT_FALSE(TimeUtils::IsLeapYear(year)) << year;

    test::FakeClock clock(Utc(2024, 2, 10));
    EXPECT_EQ(TimeUtils::GetMonthDayCount(), 29) << "month 0: this month of this year";
    EXPECT_EQ(TimeUtils::GetMonthDayCount(2), 29) << "year 0: this year";
    EXPECT_TRUE(TimeUtils::IsLeapYear());
    // The defaults follow the clock at each call, so moving it to 2100 changes the answers at
    // once.
    clock.Set(Utc(2100, 2, 10));
    EXPECT_EQ(TimeUtils::GetMonthDayCount(), 28);
    EXPECT_FALSE(TimeUtils::IsLeapYear());

    // Zero is the only month outside 1 to 12 with a meaning; -1 is rejected, not taken as the
    // current month.
    EXPECT_THROW(TimeUtils::GetMonthDayCount(13), ArgumentOutOfRangeException);
    EXPECT_THROW(TimeUtils::GetMonthDayCount(-1), ArgumentOutOfRangeException);
}

TEST(TimeUtils, SameDayMonthYearReadInTheLocalZone) {
    // The two instants are one hour apart on either side of midnight UTC, which is also a month
    // boundary. Whether they share a day or a month therefore depends entirely on the zone in
    // which they are read.
    const int64_t lateEvening = Sec(Utc(2024, 3, 31, 23, 30));
    const int64_t earlyMorning = Sec(Utc(2024, 4, 1, 0, 30));
    {
        // POSIX zone strings count hours west of Greenwich, so "-1" after the name means one hour
        // ahead of UTC.
        test::ScopedTimeZone zone("<+01>-1");  // 00:30 and 01:30 on 1 April, local
        EXPECT_TRUE(TimeUtils::IsSameDay(lateEvening, earlyMorning));
        EXPECT_TRUE(TimeUtils::IsSameMonth(lateEvening, earlyMorning));
        // Passing false compares in UTC, where the instants fall on 31 March and 1 April; the year
        // is the same either way.
        EXPECT_FALSE(TimeUtils::IsSameDay(lateEvening, earlyMorning, false));
        EXPECT_FALSE(TimeUtils::IsSameMonth(lateEvening, earlyMorning, false));
        EXPECT_TRUE(TimeUtils::IsSameYear(lateEvening, earlyMorning, false));
    }
    {
        test::ScopedTimeZone zone("<-05>5");  // 18:30 and 19:30 on 31 March, local
        EXPECT_TRUE(TimeUtils::IsSameDay(lateEvening, earlyMorning));
        // 05:00 UTC is exactly 00:00 on 1 April in this zone, the first instant that no longer
        // belongs to the local 31 March.
        EXPECT_FALSE(TimeUtils::IsSameDay(lateEvening, Sec(Utc(2024, 4, 1, 5, 0))));
    }
    {
        test::ScopedTimeZone zone("<+08>-8");
        const int64_t newYearEve = Sec(Utc(2024, 12, 31, 15, 59));  // 23:59 local
        const int64_t newYear = Sec(Utc(2024, 12, 31, 16, 0));      // 00:00 local
        EXPECT_FALSE(TimeUtils::IsSameYear(newYearEve, newYear));
        EXPECT_TRUE(TimeUtils::IsSameYear(newYearEve, newYear, false));
    }
}

TEST(TimeUtils, ConversionsBetweenStampsAndDateTimes) {
    test::ScopedTimeZone zone("<+08>-8");
    const DateTime utc = Utc(2024, 5, 1, 13, 2, 3, 4);
    const int64_t ms = utc.MillisecondsSinceEpoch();
    EXPECT_EQ(TimeUtils::ToUnixStampMs(utc), ms);
    EXPECT_EQ(TimeUtils::ToUnixStamp(utc), ms / 1000);
    EXPECT_EQ(TimeUtils::ToUtcDateTimeMs(ms), utc);
    // A stamp in seconds carries no milliseconds, so the 4 ms of the source value are gone after
    // this conversion.
    EXPECT_EQ(TimeUtils::ToDateTime(ms / 1000), Utc(2024, 5, 1, 13, 2, 3));
    EXPECT_EQ(TimeUtils::ToDateTime(ms / 1000).Kind(), DateTimeKind::Utc);

    const DateTime local = TimeUtils::ToLocalDateTimeMs(ms);
    EXPECT_EQ(local.Kind(), DateTimeKind::Local);
    EXPECT_EQ(local.Hour(), 21);
    EXPECT_EQ(TimeUtils::ToUnixStampMs(local), ms) << "local values convert back to UTC";
    // Leaving out the kind gives an unspecified value. Its reading of 21:02 is taken as local time
    // at +8, which leads back to 13:02 UTC.
    const DateTime unspecified = DateTime::FromParts(2024, 5, 1, 21, 2, 3, 4);
    EXPECT_EQ(TimeUtils::ToUnixStampMs(unspecified), ms) << "unspecified is taken as local";
    EXPECT_EQ(TimeUtils::ToLocalDateTime(0), DateTime::FromParts(1970, 1, 1, 8));

    // -1500 ms gives -1, where rounding down would give -2. For times before 1970 the stamp in
    // seconds is therefore later than the instant, not earlier.
    EXPECT_EQ(TimeUtils::ToUnixStamp(DateTime(-1500, DateTimeKind::Utc)), -1) << "truncates toward zero";
    EXPECT_EQ(TimeUtils::GetServerStartTime(), Utc(1970, 1, 1));
    EXPECT_EQ(DateTimeExtension::ToUnixStamp(utc), ms / 1000);
    EXPECT_EQ(DateTimeExtension::ToUnixStampMs(local), ms);
}

TEST(TimeUtils, LocalReadingsUseTheOffsetInForceAtThatInstant) {
    // Standard time is UTC+1, and summer time, one hour more, runs from the last Sunday in March
    // to the last Sunday in October. Noon UTC thus reads 13 in January and 14 in July, and the way
    // back must look up the offset for the July date, not the one in force today.
    test::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(TimeUtils::ToLocalDateTime(Sec(Utc(2024, 1, 15, 12))).Hour(), 13);
    EXPECT_EQ(TimeUtils::ToLocalDateTime(Sec(Utc(2024, 7, 15, 12))).Hour(), 14);
    EXPECT_EQ(TimeUtils::ToUnixStamp(DateTime::FromParts(2024, 7, 15, 14, 0, 0, 0, DateTimeKind::Local)),
              Sec(Utc(2024, 7, 15, 12)));
}

TEST(DateTime, FieldsAcrossTheEpochAndValidation) {
    // One millisecond before the epoch must fall on the previous day. Splitting the count with
    // division toward zero would give day 0 and a negative time of day, so the fields need
    // rounding down, unlike ToUnixStamp.
    const DateTime before = DateTime(-1, DateTimeKind::Utc);  // 1969-12-31 23:59:59.999
    EXPECT_EQ(before.Year(), 1969);
    EXPECT_EQ(before.Month(), 12);
    EXPECT_EQ(before.Day(), 31);
    EXPECT_EQ(before.Hour(), 23);
    EXPECT_EQ(before.Millisecond(), 999);
    EXPECT_EQ(before.DayOfWeek(), 3);  // Wednesday
    EXPECT_EQ(Utc(2024, 1, 1).DayOfWeek(), 1);
    // Days are numbered from Sunday = 0, so code that wants weeks starting on Monday has to treat
    // 0 as the last day.
    EXPECT_EQ(Utc(2024, 1, 7).DayOfWeek(), 0);
    EXPECT_EQ(Utc(2024, 2, 28).AddDays(1), Utc(2024, 2, 29));
    EXPECT_EQ(Utc(2024, 2, 29, 17, 5).Date(), Utc(2024, 2, 29));

    // Parts are validated against the real calendar and do not roll over: 29 February 2023 is
    // refused, not turned into 1 March. Hour 24 and year 0 are refused as well.
    EXPECT_THROW(DateTime::FromParts(2023, 2, 29), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime::FromParts(2024, 13, 1), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime::FromParts(2024, 1, 1, 24), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime::FromParts(0, 1, 1), ArgumentOutOfRangeException);
}

TEST(DateTimeExtension, DatabaseTextFormsPrintTheReadingAsItIs) {
    test::ScopedTimeZone zone("<+08>-8");
    const DateTime utc = Utc(2024, 5, 1, 3, 2, 1, 999);
    // The local zone is 8 hours ahead, yet the UTC reading is printed unchanged; only the explicit
    // ToLocalTime below shifts it to 11:02:01. The 999 ms are cut off, not rounded up to the next
    // second.
    EXPECT_EQ(DateTimeExtension::ToDatabaseDateTimeString(utc), "2024-05-01 03:02:01");
    EXPECT_EQ(DateTimeExtension::ToDatabaseDateString(utc), "2024-05-01");
    EXPECT_EQ(DateTimeExtension::ToDatabaseTimeString(utc), "03:02:01");
    EXPECT_EQ(DateTimeExtension::ToDatabaseDateTimeString(utc.ToLocalTime()), "2024-05-01 11:02:01");
    // The year is padded to four digits, so these texts also sort in date order.
    EXPECT_EQ(DateTimeExtension::ToDatabaseDateString(Utc(7, 1, 2)), "0007-01-02");
}

TEST(TimeUtils, RecordsLogStartPrintsAndMissingLabels) {
    test::LogCapture log;
    TimeUtils::StartRecord("load");
    TimeUtils::PrintRecord("load");
    TimeUtils::PrintRecord("load");
    TimeUtils::StopRecord("load");
    // The record is gone after the stop, so this print and the second stop log one error each and
    // do not throw.
    TimeUtils::PrintRecord("load");
    TimeUtils::StopRecord("load");

    const auto info = log.Texts(ELogLevel::Info);
    // One start line and two prints make three; a successful stop logs nothing at this level.
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0], "[load] 开始记录时间");
    // rfind with position 0 can match only at the start, which makes it a prefix test. The elapsed
    // time that follows varies from run to run, so only the text before it and the unit after it
    // are compared.
    EXPECT_EQ(info[1].rfind("[load][0] 记录时间, 耗时: ", 0), 0u) << info[1];
    EXPECT_EQ(info[2].rfind("[load][1] 记录时间, 耗时: ", 0), 0u) << info[2];
    EXPECT_EQ(info[2].substr(info[2].size() - 3), " ms");
    EXPECT_EQ(log.Texts(ELogLevel::Error),
              (std::vector<std::string>{"[load] 没有开始记录时间", "[load] 没有开始记录时间"}));

    // Starting a running record restarts it: the print count begins again at 0.
    log.Clear();
    TimeUtils::StartRecord("again");
    TimeUtils::PrintRecord("again");
    TimeUtils::StartRecord("again");
    TimeUtils::PrintRecord("again");
    TimeUtils::StopRecord("again");
    const auto restarted = log.Texts(ELogLevel::Info);
    // Start, print, start, print: the second start logs its own line and causes no error, although
    // the first record was not stopped.
    ASSERT_EQ(restarted.size(), 4u);
    EXPECT_EQ(restarted[3].rfind("[again][0] ", 0), 0u) << restarted[3];
    EXPECT_TRUE(log.Texts(ELogLevel::Error).empty());
}

// The gate is held by reference across the suspension, so it must outlive the returned task.
async::Task<int> Succeeds(async::Promise<int>& gate) {
    co_return co_await gate.GetTask();
}
async::Task<> Fails() {
    // Awaiting first makes this a failure inside a coroutine: the exception is stored in the task
    // and surfaces when the task is awaited, not when Fails is called.
    co_await async::CompletedTask();
    throw InvalidOperationException("broken");
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST(TimeUtils, CalcExecuteTimeTimesPlainAndAsyncWorkAndSwallowsErrors) {
    test::LogCapture log;
    int calls = 0;
    // Work that returns no task runs during the call itself, so the counter is already 1 and the
    // returned task already complete.
    auto plain = TimeUtils::CalcExecuteTime("plain", [&] { ++calls; });
    EXPECT_TRUE(plain.IsCompleted());
    EXPECT_EQ(calls, 1);

    async::Promise<int> gate;
    auto waiting = TimeUtils::CalcExecuteTime("async", [&] { return Succeeds(gate); });
    EXPECT_FALSE(waiting.IsCompleted()) << "timing lasts until the returned task completes";
    // Only the "plain" line is there so far; the waiting work has not logged its time yet.
    EXPECT_EQ(log.Texts(ELogLevel::Info).size(), 1u);
    // Setting the result resumes the waiting coroutines before the call returns, so completion can
    // be asserted on the next line without a wait.
    gate.SetResult(5);
    ASSERT_TRUE(waiting.IsCompleted());

    auto failing = TimeUtils::CalcExecuteTime("fails", [] { return Fails(); });
    // This one throws before there is a result or a task, the other path an error can take. The
    // explicit int makes it a callable that returns a value, as a body that only throws would be
    // deduced as void.
    auto throwing = TimeUtils::CalcExecuteTime("throws", []() -> int { throw std::runtime_error("sync"); });
    ASSERT_TRUE(failing.IsCompleted() && throwing.IsCompleted());
    failing.Get();  // completes normally
    throwing.Get();

    // An empty std::function and a null function pointer are both recognised before the call. They
    // log an error and no duration, and their tasks still complete normally.
    std::function<void()> empty;
    void (*none)() = nullptr;
    TimeUtils::CalcExecuteTime("empty", empty).Get();
    TimeUtils::CalcExecuteTime("none", none).Get();

    const auto info = log.Texts(ELogLevel::Info);
    // Failed work is timed as well, so "fails" and "throws" each add a duration line besides their
    // error line. The lines stand in order of completion: "async" comes second because its gate
    // was opened before the failing calls began.
    ASSERT_EQ(info.size(), 4u);
    const std::vector<std::string> labels = {
        "[plain] 执行耗时: ", "[async] 执行耗时: ", "[fails] 执行耗时: ", "[throws] 执行耗时: "};
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_TRUE(StartsWith(info[i], labels[i])) << info[i];
        EXPECT_EQ(info[i].substr(info[i].size() - 3), " ms") << info[i];
    }
    EXPECT_EQ(log.Texts(ELogLevel::Error),
              (std::vector<std::string>{"[fails] 执行出错: broken", "[throws] 执行出错: sync", "方法不能为空",
                                        "方法不能为空"}));
}

}  // namespace
}  // namespace zelk::core
