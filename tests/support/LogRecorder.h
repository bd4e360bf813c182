// Test helper: records every log record while it lives by replacing Log::LogWithLevel,
// and restores the previous sink and the full level mask when it is destroyed.
//
//   LogRecorder log;
//   ParseSomething();
//   EXPECT_EQ(log.Texts(ELogLevel::Error), std::vector<std::string>{"Csv line format error"});
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/core/log/Log.h"

namespace zelk::test {

class LogRecorder {
public:
    struct Record {
        zelk::core::ELogLevel level;
        std::string text;
    };

    LogRecorder() : _previous(zelk::core::Log::LogWithLevel) {
        zelk::core::Log::SetLogLevel(zelk::core::ELogLevel::Debug);
        zelk::core::Log::LogWithLevel = [this](zelk::core::ELogLevel level, std::string_view text, int,
                                               const std::source_location&) {
            std::lock_guard lock(_mutex);
            _records.push_back({level, std::string(text)});
        };
    }
    ~LogRecorder() {
        zelk::core::Log::LogWithLevel = _previous;
        zelk::core::Log::SetLogLevel(zelk::core::ELogLevel::Debug);
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<Record> Records() const {
        std::lock_guard lock(_mutex);
        return _records;
    }
    /// The texts of the records of one level, in order.
    std::vector<std::string> Texts(zelk::core::ELogLevel level) const {
        std::lock_guard lock(_mutex);
        std::vector<std::string> texts;
        for (const Record& r : _records) {
            if (r.level == level) texts.push_back(r.text);
        }
        return texts;
    }
    void Clear() {
        std::lock_guard lock(_mutex);
        _records.clear();
    }

private:
    zelk::core::Log::Sink _previous;
    mutable std::mutex _mutex;
    std::vector<Record> _records;
};

}  // namespace zelk::test
