// Unix time stamps and fixed database text forms of a DateTime value.
//
//   DateTimeExtension::ToDatabaseDateTimeString(dt);  // "2024-05-01 13:02:03"
//
// The text forms print the reading as it is, without zone conversion. Any thread.
#pragma once

#include <cstdint>
#include <string>

#include "zelk/core/utils/DateTime.h"

namespace zelk::core {

class DateTimeExtension {
public:
    /// Whole seconds from the Unix epoch to `dateTime`, truncated toward zero; a value not marked UTC is
    /// taken as local time (as TimeUtils::ToUnixStamp).
    static int64_t ToUnixStamp(const DateTime& dateTime);
    /// The same in whole milliseconds.
    static int64_t ToUnixStampMs(const DateTime& dateTime);
    /// "yyyy-MM-dd HH:mm:ss"
    static std::string ToDatabaseDateTimeString(const DateTime& dateTime);
    /// "yyyy-MM-dd"
    static std::string ToDatabaseDateString(const DateTime& dateTime);
    /// "HH:mm:ss"
    static std::string ToDatabaseTimeString(const DateTime& dateTime);
};

}  // namespace zelk::core
