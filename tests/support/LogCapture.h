// Collects every log record while it lives and restores the default sink afterwards.
//
//   test::LogCapture logs;
//   DoSomething();
//   EXPECT_TRUE(logs.Empty());
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "zelk/core/log/Log.h"

namespace zelk::test {

class LogCapture {
public:
    struct Record {
        core::ELogLevel level;
        std::string text;
    };

    LogCapture() {
        core::Log::SetLogLevel(core::ELogLevel::Debug);
        core::Log::LogWithLevel = [this](core::ELogLevel level, std::string_view text, int,
                                         const std::source_location&) {
            std::lock_guard lock(_mutex);
            _records.push_back({level, std::string(text)});
        };
    }
    ~LogCapture() { core::Log::LogWithLevel = &core::Log::DefaultSink; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Record> Records() const {
        std::lock_guard lock(_mutex);
        return _records;
    }
    bool Empty() const { return Records().empty(); }
    /// Records of level Exception.
    size_t ExceptionCount() const {
        size_t n = 0;
        for (const auto& r : Records()) n += r.level == core::ELogLevel::Exception ? 1 : 0;
        return n;
    }
    void Clear() {
        std::lock_guard lock(_mutex);
        _records.clear();
    }

private:
    mutable std::mutex _mutex;
    std::vector<Record> _records;
};

}  // namespace zelk::test
