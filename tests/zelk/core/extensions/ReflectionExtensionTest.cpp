/*
 * Tests attribute lookup and asynchronous method calls on types from a module loaded at run time.
 * AlphaType loads the module and finds a type, whose methods are then passed to InvokeAsync.
 * Results and errors are both read from the returned task, and the shared test journal shows which
 * methods really ran.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Journal.h"
#include "TestAttributes.h"
#include "support/CodeModules.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/extensions/MethodInfoExtension.h"
#include "zelk/core/extensions/TypeExtension.h"
#include "zelk/core/utils/CommonUtils.h"

namespace zelk::core {
namespace {

// Loading comes before the lookup, so each test can run alone or in any order.
const coderuntime::TypeInfo* AlphaType(const char* fullName) {
    coderuntime::test::LoadTestModuleOnce("Test.Alpha");
    return CommonUtils::GetType(fullName);
}

TEST(TypeExtension, FirstAttributeOfTheClassOnAHotUpdateType) {
    const coderuntime::TypeInfo* boot = AlphaType("Test.Alpha.Boot");
    ASSERT_NE(boot, nullptr);
    const auto* tag = TypeExtension::GetCustomAttribute<testmodules::Tag>(boot);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->value, "first tag");
    EXPECT_EQ(TypeExtension::GetCustomAttribute<testmodules::Unused>(boot), nullptr);
    // If the type were not found, the null would make this call throw as the next one does, so a
    // null result here means the type has no Tag.
    EXPECT_EQ(TypeExtension::GetCustomAttribute<testmodules::Tag>(AlphaType("Test.Alpha.Later")), nullptr);
    EXPECT_THROW(TypeExtension::GetCustomAttribute<testmodules::Tag>(nullptr), ArgumentNullException);
}

// Completion is asserted before Get, so a task left pending is reported as such. The exception
// must come out of Get, not out of the earlier InvokeAsync call.
template <class E>
void ExpectFailsWith(async::Task<std::any>& task) {
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_THROW(task.Get(), E);
}

TEST(MethodInfoExtension, AwaitsTheTaskOfAHotUpdateMethodAndYieldsItsResult) {
    const coderuntime::TypeInfo* api = AlphaType("Test.Alpha.Api");
    ASSERT_NE(api, nullptr);

    auto twice = MethodInfoExtension::InvokeAsync(api->GetMethod("Twice"), nullptr, {21});
    ASSERT_TRUE(twice.IsCompleted());
    EXPECT_EQ(std::any_cast<int>(twice.Get()), 42);

    testjournal::Clear();
    auto quiet = MethodInfoExtension::InvokeAsync(api->GetMethod("Quiet"), nullptr, {});
    ASSERT_TRUE(quiet.IsCompleted());
    // A task without a value yields an empty std::any, so callers must test has_value before
    // casting.
    EXPECT_FALSE(quiet.Get().has_value());
    EXPECT_EQ(testjournal::Entries(), (std::vector<std::string>{"Api.Quiet"}));

    // The result is the awaited task's, not whatever was there at the call.
    auto promise = std::make_shared<async::Promise<int>>();
    auto waiting = MethodInfoExtension::InvokeAsync(api->GetMethod("WaitFor"), nullptr, {promise});
    EXPECT_FALSE(waiting.IsCompleted());
    promise->SetResult(7);
    // The task completes inside SetResult, as nothing is pumped or awaited between the two lines.
    ASSERT_TRUE(waiting.IsCompleted());
    EXPECT_EQ(std::any_cast<int>(waiting.Get()), 7);
}

TEST(MethodInfoExtension, EveryErrorCompletesTheReturnedTask) {
    const coderuntime::TypeInfo* api = AlphaType("Test.Alpha.Api");
    ASSERT_NE(api, nullptr);
    // The journal is shared between tests, so it is emptied before its exact content is compared.
    testjournal::Clear();

    auto plain = MethodInfoExtension::InvokeAsync(api->GetMethod("Plain"), nullptr, {});
    ExpectFailsWith<InvalidOperationException>(plain);
    EXPECT_EQ(testjournal::Entries(), (std::vector<std::string>{"Api.Plain"}));  // called, then refused
    auto join = MethodInfoExtension::InvokeAsync(api->GetMethod("Join"), nullptr,
                                                 {std::string("a"), std::string("b")});
    ExpectFailsWith<InvalidOperationException>(join);
    auto fails = MethodInfoExtension::InvokeAsync(api->GetMethod("Fails"), nullptr, {});
    ExpectFailsWith<std::runtime_error>(fails);
    // The text "21" is not converted to the int that Twice takes. The mismatch must end up in the
    // task, since a direct throw here would fail the test.
    auto wrongArgument =
        MethodInfoExtension::InvokeAsync(api->GetMethod("Twice"), nullptr, {std::string("21")});
    ExpectFailsWith<coderuntime::InvocationException>(wrongArgument);
    auto noMethod = MethodInfoExtension::InvokeAsync(nullptr, nullptr, {});
    ExpectFailsWith<ArgumentNullException>(noMethod);
}

}  // namespace
}  // namespace zelk::core
