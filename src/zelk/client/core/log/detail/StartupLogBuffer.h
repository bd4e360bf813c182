// The engine log's records made before the log service opens its file, kept in memory so
// that the opening service can write them (a failed start-up can then be read from the
// file). Bounded: at most `capacity` records and `MaxBytes` of text, the newest ones; the
// older ones are counted as dropped.
//
// Process-wide. Thread affinity: records may arrive on any thread; `Start` and `Take` may
// be called from any thread too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/engine/app/Debug.h"

namespace zelk::client::detail {

class StartupLogBuffer {
public:
    static constexpr size_t MaxBytes = size_t{1024} * 1024;

    struct Record {
        std::time_t time;
        engine::LogType type;
        std::string condition;
        std::string stackTrace;
    };
    struct Kept {
        std::vector<Record> records;  // oldest first
        int64_t dropped = 0;          // older records that did not fit
        size_t capacity = 0;
    };

    /// Starts keeping every record of the engine's log; does nothing when it already does.
    static void Start(size_t capacity);
    /// Stops keeping records and hands over what was kept (nothing when it was not started).
    static Kept Take();
};

}  // namespace zelk::client::detail
