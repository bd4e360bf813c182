/*
 * Checks type naming, value swapping, argument splitting and process launching in CommonUtils.
 * System takes its arguments as one string, and the cases for it rely on the quoting rules that
 * the SplitArguments table sets out. They start a real sh and so need a POSIX system.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "zelk/core/base/Exception.h"
#include "zelk/core/utils/CommonUtils.h"

namespace zelk::core {
namespace {

struct Local {};
template <class T>
struct Box {};

TEST(CommonUtils, SwapAndTypeNames) {
    std::string a = "a", b = "b";
    CommonUtils::Swap(a, b);
    EXPECT_EQ(a + b, "ba");

    EXPECT_EQ(CommonUtils::GetTypeName(typeid(CommonUtils)), "CommonUtils");
    EXPECT_EQ(CommonUtils::GetTypeFullName(typeid(CommonUtils)), "zelk::core::CommonUtils");
    EXPECT_EQ(CommonUtils::GetTypeName(typeid(Local)), "Local");
    // The template argument contains "::" itself, so cutting at the last "::" of the full name
    // would leave a piece of the map type. Only the prefix is compared because the spelling of
    // std::map differs between standard libraries.
    EXPECT_EQ(CommonUtils::GetTypeName(typeid(Box<std::map<int, Local>>)).rfind("Box<", 0), 0u);
    EXPECT_EQ(CommonUtils::GetTypeName(typeid(int)), "int");
}

TEST(CommonUtils, SplitArguments) {
    using Args = std::vector<std::string>;
    // Quotes group words and then vanish, and text touching a quoted part joins it: a"b c"d is the
    // single argument "ab cd". An empty pair of quotes still yields an argument, whereas blanks
    // alone yield none.
    const std::vector<std::pair<std::string, Args>> cases = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"'$HOME; rm -rf /' x", {"$HOME; rm -rf /", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"say \\\"hi\\\"\"", {"say \"hi\""}},
        {"\"\" ''", {"", ""}},
        {"a\\ b", {"a b"}},
        {"`id` $(id) *", {"`id`", "$(id)", "*"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CommonUtils::SplitArguments(text), expected) << text;
    // An unclosed quote or a backslash with nothing after it is an error, not a partial result.
    for (const char* bad : {"\"open", "'open", "end\\"}) {
        EXPECT_THROW(CommonUtils::SplitArguments(bad), ArgumentException) << bad;
    }
}

TEST(CommonUtils, SystemRunsTheProgramWithoutAShell) {
    test::LogCapture log;
    EXPECT_EQ(CommonUtils::System("sh", "-c 'exit 3'"), 3);
    EXPECT_EQ(log.Texts(ELogLevel::Info),
              std::vector<std::string>{"Do system fileName: sh, args: -c 'exit 3'"});

    // Each argument arrives as one word, unexpanded: ";" and "$(...)" do nothing.
    const std::string probe = "zelk_system_probe";
    // The trailing sh becomes $0 of the script, so the words appended later arrive as $1, $2 and
    // $3. The script exits with 0 only if all three match literally.
    const std::string check =
        R"sh(-c "test \"$1\" = 'a b' && test \"$2\" = 'c;d' && test \"$3\" = '$(touch zelk_system_probe)'" sh)sh";
    EXPECT_EQ(CommonUtils::System("/bin/sh", check + " \"a b\" c\\;d '$(touch " + probe + ")'"), 0);
    EXPECT_FALSE(std::filesystem::exists(probe));
    EXPECT_EQ(CommonUtils::System("sh", check + " 'a b' c;d x"), 1) << "the check itself can fail";

    // The shell kills itself with signal 15, and death by signal is reported as 128 plus the
    // signal number, here 143.
    EXPECT_EQ(CommonUtils::System("sh", "-c 'kill -TERM $$'"), 128 + 15);
    EXPECT_THROW((void)CommonUtils::System("/nonexistent/program", ""), SystemException);
}

}  // namespace
}  // namespace zelk::core
