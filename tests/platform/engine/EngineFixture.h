// A fresh engine per test, console echo off, and every engine log record captured.
// Records may arrive from any thread; read `logs` once the logging threads are done.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"

namespace engine::testing {

struct LogRecord {
    std::string condition;
    std::string stackTrace;
    LogType type;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameLoop::Reset();
        FrameLoop::Bind();
        Debug::SetConsoleEnabled(false);
        _handler = Debug::AddLogHandler([this](const std::string& c, const std::string& s, LogType t) {
            std::lock_guard lock(_logsLock);
            logs.push_back({c, s, t});
        });
    }
    void TearDown() override {
        FrameLoop::Reset();
        Debug::RemoveLogHandler(_handler);
        Debug::SetConsoleEnabled(true);
    }
    std::vector<LogRecord> LogsOfType(LogType type) const {
        std::vector<LogRecord> out;
        for (const auto& r : logs) {
            if (r.type == type)
                out.push_back(r);
        }
        return out;
    }
    /// True when a record of that type contains `text`.
    bool Logged(LogType type, std::string_view text) const {
        for (const auto& r : logs) {
            if (r.type == type && r.condition.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<LogRecord> logs;

private:
    std::mutex _logsLock;
    int _handler = 0;
};

}  // namespace engine::testing
