// The scripts that build honour JOBS: each is run from a copy of scripts/ with stand-ins
// for cmake, ctest, nproc (7 cores) and the package set-up on PATH, which record how they
// were called.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/ScratchDir.h"

namespace zelk::scripts {
namespace {

using core::test::ScratchDir;
namespace fs = std::filesystem;

class JobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path repository = (fs::path(ZELK_TEST_DATA_DIR) / ".." / "..").lexically_normal();
        fs::create_directories(dir.Path() / "scripts");
        fs::create_directories(dir.Path() / "bin");
        for (const char* script : {"bench.sh", "jobs.sh", "run.sh", "soak.sh", "test.sh"})
            fs::copy_file(repository / "scripts" / script, dir.Path() / "scripts" / script);
        // Written here rather than copied, so that running a script sets up nothing on the
        // machine.
        ScratchDir::WriteAll(dir.File("scripts/setup.sh"), "exit 0\n");
        for (const char* tool : {"cmake", "ctest"})
            Tool(tool, std::string("echo \"") + tool + " $*\" >> \"$CALLS\"\n");
        Tool("nproc", "echo 7\n");
    }
    void Tool(const std::string& name, const std::string& body) const {
        const std::string path = dir.File("bin/" + name);
        ScratchDir::WriteAll(path, "#!/bin/sh\n" + body);
        // The shell finds a tool on PATH only if it is executable.
        fs::permissions(path, fs::perms::owner_all);
    }
    /// Runs the script with JOBS set to `jobs` (unset when null); its exit code.
    int Run(const std::string& script, const char* jobs) const {
        // Unsetting matters because a JOBS value in the caller's own environment would otherwise
        // reach the script. The quotes keep a value with spaces in one piece.
        const std::string jobsSetting = jobs ? std::string("JOBS='") + jobs + "'" : std::string("-u JOBS");
        const std::string command = "cd " + dir.Path().string() + " && env " + jobsSetting +
                                    " PATH=" + dir.File("bin") + ":$PATH CALLS=" + dir.File("calls") +
                                    " bash scripts/" + script + " >/dev/null 2>" + dir.File("stderr");
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Calls() const {
        // The file appears with the first recorded call, so its absence means no cmake or ctest
        // ran.
        return fs::exists(dir.File("calls")) ? ScratchDir::ReadText(dir.File("calls")) : std::string();
    }

    ScratchDir dir;
};

TEST_F(JobsTest, EveryBuildAndTestRunUsesJobsOrTheCoreCount) {
    struct Row {
        const char* jobs;
        const char* flag;
    };
    // The expected numbers differ, so a script that ignores JOBS passes the first row and fails
    // the second.
    for (const Row row : {Row{nullptr, "-j 7"}, Row{"2", "-j 2"}}) {
        for (const char* script : {"bench.sh", "run.sh", "soak.sh", "test.sh"}) {
            SCOPED_TRACE(std::string(script) + " JOBS=" + (row.jobs ? row.jobs : "(unset)"));
            fs::remove(dir.File("calls"));
            (void)Run(script, row.jobs);  // run.sh and soak.sh then fail to start what was not built
            const std::string calls = Calls();
            EXPECT_NE(calls.find("cmake --build"), std::string::npos) << calls;
            size_t runs = 0;
            for (size_t at = calls.find("--build"); at != std::string::npos;
                 at = calls.find("--build", at + 1)) {
                ++runs;
                // Cuts from "--build" to the end of that line, so a flag on another call can't
                // satisfy the check.
                const std::string line = calls.substr(at, calls.find('\n', at) - at);
                EXPECT_NE(line.find(row.flag), std::string::npos) << line;
            }
            EXPECT_EQ(runs, 1u) << calls;
            if (std::string(script) == "test.sh") {
                const size_t ctest = calls.find("ctest ");
                // Without a match, substr below would throw.
                ASSERT_NE(ctest, std::string::npos) << calls;
                EXPECT_NE(calls.substr(ctest, calls.find('\n', ctest) - ctest).find(row.flag),
                          std::string::npos)
                    << calls;
            }
        }
    }
}

TEST_F(JobsTest, AJobsValueThatIsNotAPositiveNumberStopsBeforeBuilding) {
    // "4 --target all" starts with a good number; a script that checked just the beginning would
    // hand cmake extra arguments.
    for (const char* jobs : {"0", "x", "-3", "4 --target all"}) {
        SCOPED_TRACE(std::string("JOBS='") + jobs + "'");
        fs::remove(dir.File("calls"));
        EXPECT_EQ(Run("test.sh", jobs), 2);
        // Empty means cmake was not even called to configure.
        EXPECT_EQ(Calls(), "");
        EXPECT_NE(ScratchDir::ReadText(dir.File("stderr")).find("JOBS must be a positive number"),
                  std::string::npos);
    }
}

TEST_F(JobsTest, SoakMinutesThatAreNotAPositiveNumberStopBeforeBuilding) {
    // "0.0" is zero spelt another way, so comparing with the text "0" is not enough.
    for (const char* minutes : {"0", "0.0", "x", "-1", "10 --clients 5"}) {
        SCOPED_TRACE(std::string("MINUTES='") + minutes + "'");
        fs::remove(dir.File("calls"));
        // The minutes travel as a quoted argument of the script. JOBS is left unset so that the
        // exit code 2 comes from the minutes.
        EXPECT_EQ(Run(std::string("soak.sh '") + minutes + "'", nullptr), 2);
        EXPECT_EQ(Calls(), "");
    }
}

}  // namespace
}  // namespace zelk::scripts
