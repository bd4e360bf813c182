/*
 * Delegates the Unix stamps to TimeUtils and builds the database texts from the value's own
 * fields, the combined form being the date text, one space and the time text.
 */
#include "zelk/core/extensions/DateTimeExtension.h"

#include <fmt/format.h>

#include "zelk/core/utils/TimeUtils.h"

namespace zelk::core {

int64_t DateTimeExtension::ToUnixStamp(const DateTime& dateTime) {
    return TimeUtils::ToUnixStamp(dateTime);
}

int64_t DateTimeExtension::ToUnixStampMs(const DateTime& dateTime) {
    return TimeUtils::ToUnixStampMs(dateTime);
}

std::string DateTimeExtension::ToDatabaseDateTimeString(const DateTime& dateTime) {
    return ToDatabaseDateString(dateTime) + " " + ToDatabaseTimeString(dateTime);
}

std::string DateTimeExtension::ToDatabaseDateString(const DateTime& dateTime) {
    // Zero padding fixes the width: month 3 prints as 03, so texts with four-digit years sort in
    // date order.
    return fmt::format("{:04}-{:02}-{:02}", dateTime.Year(), dateTime.Month(), dateTime.Day());
}

std::string DateTimeExtension::ToDatabaseTimeString(const DateTime& dateTime) {
    return fmt::format("{:02}:{:02}:{:02}", dateTime.Hour(), dateTime.Minute(), dateTime.Second());
}

}  // namespace zelk::core
