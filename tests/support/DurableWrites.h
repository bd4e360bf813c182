// The checks every whole-file writer of the platform layers must pass (the durable
// replacement of `platformbase::WriteFileAtomically`), run against a writer given as a
// function, so each layer's own entry point is held to the same rules.
//
//   zelk::test::ExpectDurableReplacement([](const fs::path& f, std::string_view c, std::string& e) {
//       return platformbase::WriteFileAtomically(f, c, e);
//   });
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/ScratchDir.h"

namespace zelk::test {

using FileWriter =
    std::function<bool(const std::filesystem::path& file, std::string_view content, std::string& error)>;

// Runs its steps in order on one target file, each starting from what the previous one left. A
// failed ASSERT returns from this helper only, so the calling test carries on.
inline void ExpectDurableReplacement(const FileWriter& write) {
    namespace fs = std::filesystem;
    using zelk::core::test::ScratchDir;
    // The link's victim lives in its own directory, so the final listing of `dir` can demand
    // exactly one name.
    ScratchDir dir, outside;
    const fs::path target = dir.File("active");
    std::string error;

    SCOPED_TRACE("the permission bits of the replaced file are kept");
    ASSERT_TRUE(write(target, "old", error)) << error;
    // Narrowed to 0600 so that a replacement created with common default permissions such as 0644
    // is noticed.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write(target, "new", error)) << error;
    EXPECT_EQ(ScratchDir::ReadText(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    SCOPED_TRACE("a link planted under a temporary name a writer might pick is not written through");
    const fs::path victim = outside.File("victim");
    ScratchDir::WriteAll(victim, "victim");
    // A writer that simply opened "active.tmp" would follow this link and overwrite the victim.
    fs::create_symlink(victim, target.string() + ".tmp");
    ASSERT_TRUE(write(target, "newer", error)) << error;
    EXPECT_EQ(ScratchDir::ReadText(target), "newer");
    EXPECT_EQ(ScratchDir::ReadText(victim), "victim");
    // The planted link must also survive, so a writer may not delete or rename over it.
    EXPECT_TRUE(fs::is_symlink(target.string() + ".tmp"));
    fs::remove(target.string() + ".tmp");

    SCOPED_TRACE("a link at the target is replaced, not followed");
    fs::remove(target);
    fs::create_symlink(victim, target);
    ASSERT_TRUE(write(target, "own", error)) << error;
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(ScratchDir::ReadText(target), "own");
    EXPECT_EQ(ScratchDir::ReadText(victim), "victim");

    SCOPED_TRACE("concurrent writers never share a temporary file");
    constexpr int kWriters = 8, kWrites = 40;
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            // Letter and length both identify the writer: w = 3 writes 4099 times 'd'.
            const std::string content(4096 + w, static_cast<char>('a' + w));
            // Each thread has its own error string, since sharing `error` would be a data race.
            std::string why;
            for (int i = 0; i < kWrites; ++i)
                failed += write(target, content, why) ? 0 : 1;
        });
    }
    for (auto& t : writers)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    const std::string last = ScratchDir::ReadText(target);
    // Must stop here on a short file, because the next checks read last[0].
    ASSERT_GE(last.size(), 4096u);
    EXPECT_EQ(last, std::string(last.size(), last[0])) << "a mix of writers";
    // Catches a truncated or overlong file of one letter: if it starts with 'd', the size must be
    // 4096 + 3.
    EXPECT_EQ(last.size(), 4096u + static_cast<std::size_t>(last[0] - 'a'));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"active"}) << "a temporary file was left";
}

}  // namespace zelk::test
