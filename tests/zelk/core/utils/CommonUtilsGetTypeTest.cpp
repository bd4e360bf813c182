/*
 * Checks how CommonUtils::GetType finds types by full name in the modules the runtime knows. The
 * first test goes from a miss to a hit by loading a module in between, so it needs a process where
 * Test.Beta is not loaded yet. The second makes no load call, because its module is builtin.
 */
#include <gtest/gtest.h>

#include "support/CodeModules.h"
#include "zelk/core/utils/CommonUtils.h"

namespace zelk::core {
namespace {

TEST(CommonUtilsGetType, MissIsNotCachedSoAModuleLoadedLaterSuppliesTheType) {
    ASSERT_EQ(coderuntime::CodeRuntime::FindModule("Test.Beta"), nullptr);
    EXPECT_EQ(CommonUtils::GetType("Test.Beta.Startup"), nullptr);
    // If the first miss were remembered, this repeat would store or read it, and the lookup after
    // the load would still give null.
    EXPECT_EQ(CommonUtils::GetType("Test.Beta.Startup"), nullptr);

    const coderuntime::ModuleInfo& beta = coderuntime::test::LoadTestModuleOnce("Test.Beta");
    const coderuntime::TypeInfo* found = CommonUtils::GetType("Test.Beta.Startup");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Module(), &beta);
    EXPECT_EQ(found->Name(), "Startup");
    EXPECT_EQ(CommonUtils::GetType("Test.Beta.Startup"), found);
    EXPECT_EQ(CommonUtils::GetType("Test.Beta"), nullptr);  // a module name is no type name
}

}  // namespace
}  // namespace zelk::core

namespace zelk::core {
namespace {

TEST(CommonUtilsGetType, TheCoreLibraryIsABuiltinModuleWhoseMethodsCanBeCalledByName) {
    const coderuntime::TypeInfo* strings = CommonUtils::GetType("Zelk.Core.StringUtils");
    ASSERT_NE(strings, nullptr);
    ASSERT_NE(strings->Module(), nullptr);
    EXPECT_TRUE(strings->Module()->IsBuiltin());
    EXPECT_EQ(strings->Module()->FullName(), "Zelk.Core, Version=1.0.0.0");
    // Arguments and result travel as std::any, and any_cast demands the exact type: a hash
    // returned as int64_t would throw std::bad_any_cast.
    std::vector<std::any> args{std::string_view("abc")};
    EXPECT_EQ(std::any_cast<int32_t>(strings->GetMethod("Hash")->Invoke(nullptr, args)), 193485963);
}

}  // namespace
}  // namespace zelk::core
