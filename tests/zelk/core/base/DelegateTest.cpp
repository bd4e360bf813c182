#include <gtest/gtest.h>

#include "zelk/core/base/Delegate.h"

namespace zelk::core {
namespace {

struct Target {
    void A(int) {}
    void B(int) {}
};

TEST(DelegateTest, EqualWhenSameMethodOnSameTargetOrCopiesOfOneCallable) {
    Target t1, t2;
    using D = Delegate<void(int)>;
    EXPECT_EQ(D(&t1, &Target::A), D(&t1, &Target::A));
    EXPECT_NE(D(&t1, &Target::A), D(&t1, &Target::B));
    EXPECT_NE(D(&t1, &Target::A), D(&t2, &Target::A));

    // Callables of different types made in the same order must not share an identity.
    const D first([](int) {});
    const D second([](int) {});
    const D copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_NE(first, second);
    EXPECT_NE(D([](int) {}), D([](int) {}));
}

}  // namespace
}  // namespace zelk::core
