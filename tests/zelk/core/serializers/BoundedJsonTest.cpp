/*
 * Checks that BoundedJson refuses documents nested deeper than MaxDepth and turns parser errors
 * into a FormatException with a readable message. The depth limit is tested on two routes, parsing
 * from text and checking a document that is already parsed. Each case compares the exact message,
 * with an empty one standing for success.
 */
#include "zelk/core/serializers/BoundedJson.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/CorruptInputs.h"
#include "zelk/core/base/Exception.h"

namespace zelk::core {
namespace {

// Parsed without any limit (the library's parser itself does not recurse), as a document
// that reached the process some other way would be.
nlohmann::ordered_json Unbounded(const std::string& text) {
    return nlohmann::ordered_json::parse(text);
}

// Runs the function and returns the message of its FormatException, or an empty string if nothing
// was thrown. Any other exception passes through and fails the test.
std::string Message(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const FormatException& e) {
        return std::string(e.Message());
    }
    return "";
}

TEST(BoundedJson, DocumentsDeeperThanTheLimitAreRefused) {
    const int max = BoundedJson::MaxDepth;
    const std::string tooDeep = "The JSON document nests deeper than " + std::to_string(max) + " levels.";
    struct Case {
        std::string name;
        std::string text;
        bool accepted;
    };
    // Objects and arrays count alike; scalars inside the deepest level add nothing.
    std::string objects;
    // Opens max - 1 objects, and the array inside them makes the last level. With a limit of 3 the
    // text would be {"k":{"k":[1]}}.
    for (int i = 1; i < max; ++i)
        objects += R"({"k":)";
    objects += "[1]" + std::string(max - 1, '}');
    const std::vector<Case> cases = {
        {"arrays at the limit", test::NestedJsonArrays(max), true},
        {"objects and an array at the limit", objects, true},
        {"one level more", test::NestedJsonArrays(max + 1), false},
        {"one level more, after a sibling", "[1,{\"a\":" + test::NestedJsonArrays(max) + "}]", false},
        {"100k levels (200 KB)", test::NestedJsonArrays(100000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Message([&] { (void)BoundedJson::Parse(c.text); }), c.accepted ? "" : tooDeep);
        // The same document, built without a limit, must get the same verdict and the same message
        // as its text.
        EXPECT_EQ(Message([&] { BoundedJson::RequireDepth(Unbounded(c.text)); }), c.accepted ? "" : tooDeep);
    }
    // Within the limit the result must equal that of the plain parser, so the depth check changes
    // nothing.
    EXPECT_EQ(BoundedJson::Parse(R"({"a":[1,{"b":null}]})"), Unbounded(R"({"a":[1,{"b":null}]})"));
}

TEST(BoundedJson, MalformedTextIsExplainedWithoutQuotingIt) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Positions count from 1 and name the character that broke the parse. In the first case the
    // brace in column 12 stands where the "e" of true should be; "[1,2" has four characters, so
    // its missing bracket is reported in column 5. The value after "salt" must not turn up in the
    // message, as such texts may end up in logs.
    const std::vector<Case> cases = {
        {"{\"key\": tru}",
         "The JSON text is malformed: parse error at line 1, column 12: syntax error while "
         "parsing value - invalid literal"},
        {"{\n  \"salt\": \"s3cr3t",
         "The JSON text is malformed: parse error at line 2, column 18: syntax error "
         "while parsing value - invalid string: missing closing quote"},
        {"[1,2",
         "The JSON text is malformed: parse error at line 1, column 5: syntax error while parsing array - "
         "unexpected end of input; expected ']'"},
        {"",
         "The JSON text is malformed: parse error at line 1, column 1: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal"},
        {"1e999", "The JSON text is malformed: number overflow parsing '1e999'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Message([&] { (void)BoundedJson::Parse(c.text); }), c.message);
    }
}

}  // namespace
}  // namespace zelk::core
