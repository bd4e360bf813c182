/*
 * Checks what makes two delegates equal and how each kind of callable is invoked through one.
 * Identity comes from the target and method for bound methods, and from the original callable for
 * lambdas, so only copies of one lambda delegate compare equal. Empty delegates form a case of
 * their own: they are false, throw when called and equal each other.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "zelk/core/base/Delegate.h"

namespace zelk::core {
namespace {

// Both methods have the same signature and an empty body, so only the method pointer can tell them
// apart.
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
    // Even lambdas with identical text are separate callables, so these delegates differ.
    EXPECT_NE(D([](int) {}), D([](int) {}));
}

struct Base {
    virtual ~Base() = default;
    virtual std::string Name(const std::string& suffix) { return "base" + suffix; }
    std::string Plain(const std::string& suffix) { return "plain" + suffix; }
    std::string Const(const std::string& suffix) const { return prefix + suffix; }
    std::string prefix = "const";
};
struct Derived : Base {
    std::string Name(const std::string& suffix) override { return "derived" + suffix; }
};
std::string Free(const std::string& suffix) {
    return "free" + suffix;
}

TEST(DelegateTest, CallsEachKindOfCallableWithItsArgumentsAndResult) {
    using D = Delegate<std::string(const std::string&)>;
    Derived derived;
    // The method is named through Base but the object is a Derived, so the call must give
    // "derived!" by virtual dispatch.
    Base* base = &derived;
    const Base constBase;
    auto held = std::make_shared<std::string>("held");
    // The lambda owns a share of the string, and the row below holds a copy of this delegate, so
    // the captured state has to survive copying.
    const D lambda([held](const std::string& s) { return *held + s; });
    struct Row {
        const char* what;
        D delegate;
        const char* expected;
    };
    for (const Row& row :
         {Row{"virtual method through a base pointer", D(base, &Base::Name), "derived!"},
          Row{"non-virtual method", D(base, &Base::Plain), "plain!"},
          Row{"const method on a const target", D(&constBase, &Base::Const), "const!"},
          Row{"free function", D(&Free), "free!"}, Row{"capturing lambda, copied", lambda, "held!"}}) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.delegate);
        EXPECT_EQ(row.delegate("!"), row.expected);
    }
}

TEST(DelegateTest, AnEmptyDelegateIsFalseAndThrowsWhenCalled) {
    using D = Delegate<void(int)>;
    // A null function pointer and an empty std::function must be recognized as empty when wrapped,
    // not stored as callables that fail later.
    for (const D& empty : {D(), D(static_cast<void (*)(int)>(nullptr)), D(std::function<void(int)>())}) {
        EXPECT_FALSE(empty);
        EXPECT_THROW(empty(1), std::bad_function_call);
    }
    // Emptiness is compared as such: how the delegate became empty does not matter.
    EXPECT_EQ(D(), D(static_cast<void (*)(int)>(nullptr)));
}

}  // namespace
}  // namespace zelk::core
