/*
 * Checks which log records pass the level mask and what they contain. The fixture swaps the global
 * sink for one that stores records in the test object, so a test logs through the static methods
 * and then inspects what arrived. Sink and mask are process-wide and have to be put back after
 * each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zelk/core/base/Exception.h"
#include "zelk/core/log/Log.h"

namespace zelk::core {
namespace {

struct Record {
    ELogLevel level;
    std::string text;
    std::string file;
};

// Captures records for the duration of a test and restores the default sink and mask.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetLogLevel(ELogLevel::Debug);
        // The lambda holds a pointer to this fixture, so it must not outlive the test; TearDown
        // replaces it before the object is destroyed. The text is copied because a string_view
        // does not own its characters.
        Log::LogWithLevel = [this](ELogLevel level, std::string_view text, int,
                                   const std::source_location& at) {
            records.push_back({level, std::string(text), at.file_name()});
        };
    }
    void TearDown() override {
        Log::LogWithLevel = &Log::DefaultSink;
        Log::SetLogLevel(ELogLevel::Debug);
    }
    std::vector<Record> records;
};

TEST_F(LogTest, SetLogLevelErrorSilencesEverythingLessSevere) {
    Log::SetLogLevel(ELogLevel::Error);
    Log::Info("i");
    Log::Warning("w");
    Log::Debug("d");
    // Exception ranks below Error in severity, so this record is dropped too.
    Log::Exception(FormatException("bad"));
    Log::Error("e");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, ELogLevel::Error);
    EXPECT_EQ(records[0].text, "e");
}

TEST_F(LogTest, DisableOneLevelLeavesOthers) {
    Log::SetLogLevel(ELogLevel::Debug);
    // Clears one level only: Debug, though less severe than Info, still gets through.
    Log::DisableLogLevel(ELogLevel::Info);
    Log::Info("i");
    Log::Debug("d");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "d");
    EXPECT_FALSE(Log::IsLogEnabled(ELogLevel::Info));
    EXPECT_TRUE(Log::IsLogEnabled(ELogLevel::Warning));
}

TEST_F(LogTest, SetLogLevelWarningKeepsTheThreeMostSevere) {
    Log::SetLogLevel(ELogLevel::Warning);
    const std::vector<std::pair<ELogLevel, bool>> expected = {{ELogLevel::Error, true},
                                                              {ELogLevel::Exception, true},
                                                              {ELogLevel::Warning, true},
                                                              {ELogLevel::Info, false},
                                                              {ELogLevel::Debug, false}};
    for (const auto& [level, on] : expected) {
        EXPECT_EQ(Log::IsLogEnabled(level), on) << ToString(level);
    }
}

TEST_F(LogTest, ExceptionRecordIsTextFormThenLineBreakThenStack) {
    try {
        throw InvalidCastException("cannot cast");
    } catch (const std::exception& e) {
        Log::Exception(e);
        Log::Exception("while loading: ", e);
    }
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, ELogLevel::Exception);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(records[0].text.rfind("InvalidCastException: cannot cast\n", 0), 0u) << records[0].text;
    EXPECT_EQ(records[1].text.rfind("while loading: InvalidCastException: cannot cast\n", 0), 0u);
    // Anything longer than the first line means that stack text follows the line break.
    EXPECT_GT(records[0].text.size(), std::string("InvalidCastException: cannot cast\n").size())
        << "stack trace missing";
}

TEST_F(LogTest, CallSiteIsTheCallerOfTheLevelMethod) {
    Log::Info("here");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].file.find("LogTest.cpp"), std::string::npos);
}

TEST(LogPrefix, HasDateLevelFileAndLine) {
    // Taking the line number from this object keeps the expectation right when the test moves
    // within the file.
    const auto at = std::source_location::current();
    const std::string prefix = Log::FormatPrefix(ELogLevel::Info, at);
    // [yyyy-MM-dd HH:mm:ss.fff][Info][LogTest.cpp:N]
    ASSERT_GE(prefix.size(), 26u);
    // The date part has fixed width: '[' at 0, the first dash at 5, the space at 11, the dot
    // before the milliseconds at 20 and the closing bracket at 24. The size check above must come
    // first, since these reads and substr(24) rely on it.
    EXPECT_EQ(prefix[0], '[');
    EXPECT_EQ(prefix[5], '-');
    EXPECT_EQ(prefix[11], ' ');
    EXPECT_EQ(prefix[20], '.');
    EXPECT_EQ(prefix[24], ']');
    EXPECT_EQ(prefix.substr(24), "][Info][LogTest.cpp:" + std::to_string(at.line()) + "]");
}

}  // namespace
}  // namespace zelk::core
