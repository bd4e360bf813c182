// A fresh engine and framework engine per test: the frame loop is reset and bound to
// the test's thread, the engine's console echo is off, every engine log record is
// captured in `logs`, and at the end the modules are torn down and every module
// singleton slot is released.
//
//   class BusTest : public zelk::client::test::ClientEngineTest {};
//   TEST_F(BusTest, ...) { Initialize(); Engine::CreateModule<EventManager>(); Frame(); }
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/app/Debug.h"
#include "platform/engine/loop/FrameLoop.h"
#include "zelk/client/Engine.h"

namespace zelk::client::test {

struct EngineLogRecord {
    std::string condition;
    std::string stackTrace;
    engine::LogType type;
};

class ClientEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FrameLoop::Reset();
        Engine::Reset();
        engine::FrameLoop::Bind();
        engine::Debug::SetConsoleEnabled(false);
        _handler = engine::Debug::AddLogHandler(
            [this](const std::string& condition, const std::string& stackTrace, engine::LogType type) {
                logs.push_back({condition, stackTrace, type});
            });
    }
    void TearDown() override {
        engine::FrameLoop::Reset();
        Engine::Reset();
        engine::Debug::RemoveLogHandler(_handler);
        engine::Debug::SetConsoleEnabled(true);
    }

    /// Engine::Initialize, which completes at once.
    static void Initialize(bool debug = false) {
        auto started = Engine::Initialize(debug);
        ASSERT_TRUE(started.IsCompleted());
        started.Get();
    }
    /// One frame of `seconds` unscaled time.
    static void Frame(float seconds = 1.0f / 60) { engine::FrameLoop::Step(seconds); }

    /// The conditions of the records of one type, in order.
    std::vector<std::string> Conditions(engine::LogType type) const {
        std::vector<std::string> out;
        for (const auto& r : logs) {
            if (r.type == type)
                out.push_back(r.condition);
        }
        return out;
    }
    bool Logged(engine::LogType type, std::string_view condition) const {
        return std::any_of(logs.begin(), logs.end(), [&](const EngineLogRecord& r) {
            return r.type == type && r.condition == condition;
        });
    }
    bool LoggedContaining(engine::LogType type, std::string_view part) const {
        return std::any_of(logs.begin(), logs.end(), [&](const EngineLogRecord& r) {
            return r.type == type && r.condition.find(part) != std::string::npos;
        });
    }

    std::vector<EngineLogRecord> logs;

private:
    int _handler = 0;
};

}  // namespace zelk::client::test
