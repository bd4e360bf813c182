// Captures log records for the life of the object: replaces Log::LogWithLevel with a
// recorder (all levels enabled) and restores the previous sink and level on destruction.
// Records may arrive from any thread.
//
//   test::LogCapture log;
//   DoWork();
//   EXPECT_TRUE(log.Contains(ELogLevel::Warning, "too many"));
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/core/log/Log.h"

namespace zelk::core::test {

class LogCapture {
public:
    struct Record {
        ELogLevel level;
        std::string text;
    };

    LogCapture() : _previous(Log::LogWithLevel) {
        Log::SetLogLevel(ELogLevel::Debug);
        Log::LogWithLevel = [this](ELogLevel level, std::string_view text, int, const std::source_location&) {
            std::lock_guard lock(_mutex);
            _records.push_back({level, std::string(text)});
        };
    }
    ~LogCapture() {
        Log::LogWithLevel = _previous;
        Log::SetLogLevel(ELogLevel::Debug);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Record> Records() const {
        std::lock_guard lock(_mutex);
        return _records;
    }
    /// The texts of the records of one level, in order.
    std::vector<std::string> Texts(ELogLevel level) const {
        std::lock_guard lock(_mutex);
        std::vector<std::string> texts;
        for (const auto& r : _records) {
            if (r.level == level)
                texts.push_back(r.text);
        }
        return texts;
    }
    /// True when a record of `level` contains `part`.
    bool Contains(ELogLevel level, std::string_view part) const {
        std::lock_guard lock(_mutex);
        for (const auto& r : _records) {
            if (r.level == level && r.text.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    void Clear() {
        std::lock_guard lock(_mutex);
        _records.clear();
    }

private:
    Log::Sink _previous;
    mutable std::mutex _mutex;
    std::vector<Record> _records;
};

}  // namespace zelk::core::test
