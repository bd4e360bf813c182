// The benchmark report decides whether targets are met: scripts/bench_report.py is run on
// small hand-written result files and targets files, and its table and exit code read.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchDir.h"

namespace zelk::scripts {
namespace {

using core::test::ScratchDir;
namespace fs = std::filesystem;

// Results as Google Benchmark writes them: times in the entry's unit, rates and user
// counters as top-level numbers, repetitions as iteration entries plus aggregates.
constexpr const char* kEngineJson = R"({"context": {}, "benchmarks": [
  {"name": "BM_Ours/10", "run_name": "BM_Ours/10", "run_type": "iteration", "real_time": 30.0, "time_unit": "ns"},
  {"name": "BM_Base/10", "run_name": "BM_Base/10", "run_type": "iteration", "real_time": 20.0, "time_unit": "ns"},
  {"name": "BM_Slow", "run_name": "BM_Slow", "run_type": "iteration", "real_time": 3.0, "time_unit": "ms"},
  {"name": "BM_Fast", "run_name": "BM_Fast", "run_type": "iteration", "real_time": 1000.0, "time_unit": "us"},
  {"name": "BM_Rep", "run_name": "BM_Rep", "run_type": "iteration", "real_time": 9.0, "time_unit": "ns"},
  {"name": "BM_Rep", "run_name": "BM_Rep", "run_type": "iteration", "real_time": 1.0, "time_unit": "ns"},
  {"name": "BM_Rep_median", "run_name": "BM_Rep", "run_type": "aggregate", "aggregate_name": "median",
   "real_time": 4.0, "time_unit": "ns"},
  {"name": "BM_Failed", "run_name": "BM_Failed", "run_type": "iteration", "error_occurred": true,
   "error_message": "server did not start", "real_time": 0, "time_unit": "ns"}
]})";
// BM_Log carries both rates, so the ratio shows which one the report prefers: items give 900 /
// 1000 = 0.9, while BM_Fwrite has no byte rate to compare with. These entries have no run_type,
// unlike the engine ones, and must be accepted all the same.
constexpr const char* kIoJson = R"({"context": {}, "benchmarks": [
  {"name": "BM_Parse", "run_name": "BM_Parse", "real_time": 1, "time_unit": "ms", "bytes_per_second": 1.0e8},
  {"name": "BM_Memchr", "run_name": "BM_Memchr", "real_time": 1, "time_unit": "ms", "bytes_per_second": 2.0e9},
  {"name": "BM_Log", "run_name": "BM_Log", "real_time": 1, "time_unit": "us", "items_per_second": 900,
   "bytes_per_second": 1.0e9},
  {"name": "BM_Fwrite", "run_name": "BM_Fwrite", "real_time": 1, "time_unit": "us", "items_per_second": 1000},
  {"name": "BM_Mem", "run_name": "BM_Mem", "real_time": 1, "time_unit": "ms", "peak_rss": 70000000,
   "disk_Bps": 4.4e8}
]})";

// Gives each test its own directory with both result files in place. A test passes the text of a
// targets file to Run, checks the exit code it returns, then reads the printed rows through Table
// or the messages in err.
class BenchReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.Path() / "results");
        ScratchDir::WriteAll(dir.File("results/bench_engine.json"), kEngineJson);
        ScratchDir::WriteAll(dir.File("results/bench_io.json"), kIoJson);
    }

    /// Runs the report on `targets`; its exit code, with stdout and stderr kept.
    int Run(const std::string& targets) {
        // Overwritten on each call, as are the two output files, so one test can call Run
        // repeatedly and sees only the latest outcome.
        ScratchDir::WriteAll(dir.File("targets.tsv"), targets);
        const fs::path script =
            (fs::path(ZELK_TEST_DATA_DIR) / ".." / ".." / "scripts" / "bench_report.py").lexically_normal();
        // The two streams go to separate files so that messages cannot mix with the table that is
        // parsed from stdout.
        const std::string command = "python3 " + script.string() + " --results " + dir.File("results") +
                                    " --targets " + dir.File("targets.tsv") + " >" + dir.File("out") + " 2>" +
                                    dir.File("err");
        const int status = std::system(command.c_str());
        out = ScratchDir::ReadText(dir.File("out"));
        err = ScratchDir::ReadText(dir.File("err"));
        // std::system returns a wait status, not the exit code itself. Anything but a normal exit
        // becomes -1, which matches none of the codes 0, 1 and 2 that the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /// The table's rows by figure: value, baseline, ratio, target, met.
    std::map<std::string, std::vector<std::string>> Table() const {
        // Keyed by figure, so a later row of the same name replaces an earlier one; a count of 1
        // proves that a row is present, not that it was printed once.
        std::map<std::string, std::vector<std::string>> rows;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> cells;
            std::istringstream fields(line);
            for (std::string cell; std::getline(fields, cell, '|');) {
                const auto first = cell.find_first_not_of(' ');
                const auto last = cell.find_last_not_of(' ');
                // A cell of spaces only has no first character to start from and becomes an empty
                // string.
                cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
            }
            // The figure plus its five values; lines with another number of cells are skipped. The
            // figure becomes the key, so index 0 of the stored row is the value.
            if (cells.size() == 6)
                rows[cells[0]] = {cells.begin() + 1, cells.end()};
        }
        return rows;
    }

    ScratchDir dir;
    std::string out, err;
};

TEST_F(BenchReportTest, EachMetricAndTargetFormIsComparedAndTheTableSaysWhetherItIsMet) {
    // The columns are figure, result file, benchmark, baseline, metric and target, separated by
    // tabs. Worked ratios: 30 / 20 = 1.5; 3 ms against 1000 us = 3, once units are converted; the
    // repetitions use the median, 4 / 20 = 0.2, not the single runs of 9 and 1. For csv, 1.0e8 /
    // 2.0e9 = 0.05 misses 1/15 (about 0.067) but meets 1/25 (0.04).
    const int code =
        Run("# comment line\n"
            "\n"
            "send 10\tbench_engine\tBM_Ours/10\tBM_Base/10\ttime\t<=2\n"
            "too slow\tbench_engine\tBM_Ours/10\tBM_Base/10\ttime\t<=1.4\n"
            "units differ\tbench_engine\tBM_Slow\tBM_Fast\ttime\t<=3\n"
            "repetitions\tbench_engine\tBM_Rep\tBM_Base/10\ttime\t<=0.25\n"
            "csv\tbench_io\tBM_Parse\tBM_Memchr\trate\t>=1/15\n"
            "csv loose\tbench_io\tBM_Parse\tBM_Memchr\trate\t>=1/25\n"
            "items first\tbench_io\tBM_Log\tBM_Fwrite\trate\t>=0.9\n"
            "counter\tbench_io\tBM_Mem\tBM_Mem\tcounter:peak_rss\t>=1\n"
            "memory\tbench_io\tBM_Mem\t-\tcounter:peak_rss\t<=64MiB\n"
            "memory ok\tbench_io\tBM_Mem\t-\tcounter:peak_rss\t<=70MB\n"
            "disk limit\tbench_io\tBM_Mem\t-\tcounter:disk_Bps\t-\n"
            "shown only\tbench_engine\tBM_Ours/10\tBM_Base/10\ttime\t-\n");
    // A missed target does not change the exit code: "too slow" is among these rows and the run
    // still returns 0.
    EXPECT_EQ(code, 0) << err;
    const auto table = Table();
    struct Expected {
        const char* figure;
        const char* ratio;
        const char* met;
    };
    // With "-" as baseline there is no ratio and the value itself meets the limit: 70000000 bytes
    // exceed 64 MiB (67108864) but equal 70 MB, and the bound is inclusive. A target of "-" shows
    // the figure without judging it.
    for (const Expected& e :
         {Expected{"send 10", "1.5", "yes"}, Expected{"too slow", "1.5", "no"},
          Expected{"units differ", "3", "yes"}, Expected{"repetitions", "0.2 (1/5)", "yes"},
          Expected{"csv", "0.05 (1/20)", "no"}, Expected{"csv loose", "0.05 (1/20)", "yes"},
          Expected{"items first", "0.9", "yes"}, Expected{"counter", "1", "yes"},
          Expected{"memory", "-", "no"}, Expected{"memory ok", "-", "yes"}, Expected{"disk limit", "-", "-"},
          Expected{"shown only", "1.5", "-"}}) {
        SCOPED_TRACE(e.figure);
        // Must be an ASSERT: at() below would throw on a missing row.
        ASSERT_EQ(table.count(e.figure), 1u) << out;
        EXPECT_EQ(table.at(e.figure)[2], e.ratio) << out;
        EXPECT_EQ(table.at(e.figure)[4], e.met) << out;
    }
    EXPECT_EQ(table.at("send 10")[0], "30 ns");
    EXPECT_EQ(table.at("send 10")[1], "20 ns");
    EXPECT_EQ(table.at("units differ")[0], "3 ms");
    EXPECT_EQ(table.at("memory")[1], "-");
    EXPECT_EQ(table.at("csv")[3], ">=1/15");
    // The counter's 4.4e8 is shown scaled by powers of ten, as a rate.
    EXPECT_EQ(table.at("disk limit")[0], "440 MB/s");
    EXPECT_EQ(table.at("shown only")[3], "-");
}

TEST_F(BenchReportTest, AFigureWhoseBenchmarkDidNotRunFailsTheReportAfterTheTable) {
    struct Case {
        const char* what;
        const char* row;
        // The text that stderr must contain: whichever of benchmark, baseline or result file could
        // not be found.
        const char* named;
    };
    // The first two names nearly match real ones: BM_Ours/100 extends BM_Ours/10 and BM_Base is
    // the start of BM_Base/10, so a lookup by prefix would wrongly succeed. BM_Failed has a time
    // of 0, which would pass "<=2" if its error flag were ignored.
    for (const Case& c :
         {Case{"renamed benchmark", "f\tbench_engine\tBM_Ours/100\tBM_Base/10\ttime\t<=2\n", "BM_Ours/100"},
          Case{"renamed baseline", "f\tbench_engine\tBM_Ours/10\tBM_Base\ttime\t<=2\n", "BM_Base"},
          Case{"stopped with an error", "f\tbench_engine\tBM_Failed\tBM_Base/10\ttime\t<=2\n", "BM_Failed"},
          Case{"binary that wrote nothing", "f\tbench_gone\tBM_Ours/10\tBM_Base/10\ttime\t<=2\n",
               "bench_gone"},
          Case{"metric the entry lacks", "f\tbench_io\tBM_Fwrite\tBM_Log\tcounter:peak_rss\t>=1\n",
               "BM_Fwrite"}}) {
        SCOPED_TRACE(c.what);
        // Placed before the broken row to show that other figures are still judged and printed.
        const std::string good = "fine\tbench_engine\tBM_Ours/10\tBM_Base/10\ttime\t<=2\n";
        EXPECT_EQ(Run(good + c.row), 1) << out << err;
        const auto table = Table();
        ASSERT_EQ(table.count("fine"), 1u) << out;
        EXPECT_EQ(table.at("fine")[4], "yes");
        ASSERT_EQ(table.count("f"), 1u) << out;
        // The same mark as for a figure without a target; the exit code and the message tell the
        // two apart.
        EXPECT_EQ(table.at("f")[4], "-");
        EXPECT_NE(err.find("did not run"), std::string::npos) << err;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
    }
}

TEST_F(BenchReportTest, AMalformedTargetsRowIsRefusedWithItsLine) {
    // Each row breaks one rule: a missing target column, an unknown metric, a target without a
    // comparison, a zero denominator, and a byte size as the limit for a ratio of times.
    for (const char* row : {"f\tbench_engine\tBM_Ours/10\tBM_Base/10\ttime\n",
                            "f\tbench_engine\tBM_Ours/10\tBM_Base/10\tspeed\t<=2\n",
                            "f\tbench_engine\tBM_Ours/10\tBM_Base/10\ttime\t2x\n",
                            "f\tbench_engine\tBM_Ours/10\tBM_Base/10\ttime\t>=1/0\n",
                            "f\tbench_engine\tBM_Ours/10\tBM_Base/10\ttime\t<=2MiB\n"}) {
        SCOPED_TRACE(row);
        // Code 2 keeps a bad targets file distinct from a benchmark that did not run, which gives
        // 1.
        EXPECT_EQ(Run(std::string("# first\n") + row), 2) << out;
        EXPECT_NE(err.find("targets.tsv:2"), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace zelk::scripts
