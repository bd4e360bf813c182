// Built optimised and without sanitizers, in a binary of its own (see tests/CMakeLists.txt):
// symmetric transfer is a tail call only when the compiler optimises, which is how the
// framework ships.
#include <gtest/gtest.h>

#include "async/Task.h"

namespace async {
namespace {

Task<int> Link(Task<int> previous) {
    co_return co_await std::move(previous) + 1;
}

TEST(SymmetricTransfer, LongChainCompletingAtOnceDoesNotGrowTheStack) {
    // A million tasks, each awaiting the one before; completing the first resumes them
    // all in one go. Nested resumption would need far more than the 8 MiB stack.
    constexpr int kDepth = 1'000'000;
    Promise<int> first;
    Task<int> chain = first.GetTask();
    for (int i = 0; i < kDepth; ++i)
        chain = Link(std::move(chain));
    first.SetResult(0);
    ASSERT_TRUE(chain.IsCompleted());
    EXPECT_EQ(chain.Get(), kDepth);
}

}  // namespace
}  // namespace async
