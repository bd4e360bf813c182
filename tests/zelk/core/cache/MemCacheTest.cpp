/*
 * Checks a key-value cache that keeps each value under its exact stored type, and a static front
 * to one shared cache. The type of the default passed to GetValue, or the explicit template
 * argument, decides which type is asked for, so the tests vary the reader while the stored values
 * stay the same. Failed reads are compared by the name of the thrown exception. The MemCache tests
 * build a cache of their own, while the last test works on process-wide state and deletes the key
 * it sets.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/ThrownType.h"
#include "zelk/core/cache/MemCache.h"
#include "zelk/core/cache/MemCacheUtils.h"

namespace zelk::core {
namespace {

using Json = nlohmann::ordered_json;

struct Widget {
    int size = 3;
};

// Every stored kind read as every reader kind: exact types pass, nothing converts.
TEST(MemCache, ReadsOnlyTheExactStoredType) {
    MemCache cache;
    cache.SetValue("bool", true);
    cache.SetValue("int", 50);
    cache.SetValue("double", 1.5);
    cache.SetValue("text", "50");
    cache.SetValue("json", Json::array({1, 2}));
    // A stored null is an entry, not an absence. Readers that can hold null, such as an optional
    // or a shared pointer, get null back and not their default, while an int or text reader gets
    // NullReferenceException.
    cache.SetValue("null", nullptr);
    cache.SetValue("widget", std::make_shared<Widget>());

    struct Row {
        const char* key;
        std::function<void()> read;
        // Name of the exception the read must throw; the empty string stands for a read that
        // returns normally.
        std::string thrown;
    };
    const Row rows[] = {
        {"bool", [&] { EXPECT_TRUE(cache.GetValue("bool", false)); }, ""},
        {"bool", [&] { (void)cache.GetValue("bool", 0); }, "InvalidCastException"},
        {"int", [&] { EXPECT_EQ(cache.GetValue("int", 0), 50); }, ""},
        {"int", [&] { (void)cache.GetValue("int", 0.0); }, "InvalidCastException"},
        {"int", [&] { (void)cache.GetValue<int64_t>("int", 0); }, "InvalidCastException"},
        {"int", [&] { (void)cache.GetValue("int", false); }, "InvalidCastException"},
        {"int", [&] { (void)cache.GetValue("int", ""); }, "InvalidCastException"},
        {"double", [&] { EXPECT_EQ(cache.GetValue("double", 0.0), 1.5); }, ""},
        {"double", [&] { (void)cache.GetValue("double", 0); }, "InvalidCastException"},
        {"double", [&] { (void)cache.GetValue("double", 0.0f); }, "InvalidCastException"},
        {"text", [&] { EXPECT_EQ(cache.GetValue("text", ""), "50"); }, ""},
        {"text", [&] { EXPECT_EQ(cache.GetValue<std::optional<std::string>>("text", std::nullopt), "50"); },
         ""},
        {"text", [&] { (void)cache.GetValue("text", 0); }, "InvalidCastException"},
        {"json",
         [&] {
             EXPECT_EQ(cache.GetValue("json", Json()), Json::array({1, 2}));
         },
         ""},
        {"json", [&] { (void)cache.GetValue("json", ""); }, "InvalidCastException"},
        {"null", [&] { (void)cache.GetValue("null", 0); }, "NullReferenceException"},
        {"null", [&] { (void)cache.GetValue("null", ""); }, "NullReferenceException"},
        {"null", [&] { EXPECT_EQ(cache.GetValue<std::optional<std::string>>("null", "x"), std::nullopt); },
         ""},
        {"null", [&] { EXPECT_EQ(cache.GetValue<std::shared_ptr<Widget>>("null", nullptr), nullptr); }, ""},
        {"widget", [&] { EXPECT_EQ(cache.GetValue<std::shared_ptr<Widget>>("widget", nullptr)->size, 3); },
         ""},
        {"widget", [&] { (void)cache.GetValue<std::shared_ptr<int>>("widget", nullptr); },
         "InvalidCastException"},
        {"absent", [&] { EXPECT_EQ(cache.GetValue("absent", 9), 9); }, ""},
        {"absent", [&] { EXPECT_EQ(cache.GetValue("absent", "fallback"), "fallback"); }, ""},
    };
    for (const auto& row : rows) {
        // Several rows share a key, so a failure trace narrows the search to the key and not to a
        // single row.
        SCOPED_TRACE(row.key);
        EXPECT_EQ(test::ThrownType(row.read), row.thrown);
    }
}

TEST(MemCache, CastErrorNamesTheKeyAndBothTypes) {
    MemCache cache;
    cache.SetValue("limit", 1.5);
    try {
        (void)cache.GetValue("limit", 0);
        // FAIL returns from the test, so a read that wrongly succeeds is reported here and can't
        // slip past the catch block.
        FAIL() << "no error";
    } catch (const InvalidCastException& e) {
        EXPECT_EQ(e.Message(), "Unable to cast the value of 'limit' from double to int");
    }
}

TEST(MemCache, ReplaceDeleteAndTextForm) {
    MemCache cache;
    cache.SetValue("a", true);
    cache.SetValue("b", 7);
    cache.SetValue("c", "x");
    cache.SetValue("d", 2.25);
    cache.SetValue("e", nullptr);
    cache.SetValue("f", Json{{"k", 1}});
    cache.SetValue("a", false);  // replaced in place: keeps its position
    // Deleting a key that was never set must leave the entries alone and must not throw.
    cache.DeleteValue("missing");
    // Each entry becomes one key:value line in insertion order. Bools print as True or False, null
    // prints nothing after the colon, and JSON is compact.
    EXPECT_EQ(cache.ToString(), "a:False\nb:7\nc:x\nd:2.25\ne:\nf:{\"k\":1}\n");

    cache.DeleteValue("b");
    EXPECT_FALSE(cache.Contains("b"));
    EXPECT_EQ(cache.GetValue("b", -1), -1);
    // Deleting gave up the old place, so setting b again appends it after f, unlike the in-place
    // replacement of a above.
    cache.SetValue("b", 8);
    EXPECT_EQ(cache.ToString(), "a:False\nc:x\nd:2.25\ne:\nf:{\"k\":1}\nb:8\n");
}

TEST(MemCacheUtils, IsItsOwnProcessWideCache) {
    MemCacheUtils::SetValue("room", 12);
    EXPECT_EQ(MemCacheUtils::GetValue("room", 0), 12);
    // Only the one line is searched for, because other code in the process may have left entries
    // in the shared cache.
    EXPECT_NE(MemCacheUtils::ToString().find("room:12\n"), std::string::npos);
    MemCacheUtils::DeleteValue("room");
    EXPECT_EQ(MemCacheUtils::GetValue("room", 0), 0);
}

}  // namespace
}  // namespace zelk::core
