/*
 * Checks how damaged or unsuitable JSON is handled by the NetE helpers: a prefix parser that keeps
 * what it read before an error, and an element lookup that answers a pointer for writing. Both
 * tests run a table of cases and compare documents through their compact text, so a changed value
 * shows up as a different string.
 */
#include "net/json_safe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JParsePrefix, KeepsWhatCameBeforeTheFirstError) {
    static const struct {
        const char* name;
        std::string text;
        bool whole;
        const char* kept;  // compact form of what is kept
    } kCases[] = {
        {"whole text", "{\"a\": 1} // note", true, "{\"a\":1}"},
        {"cut object", "{\"a\": 1, \"b\": [2, 3", false, "{\"a\":1,\"b\":[2,3]}"},
        {"cut array", "[1, \"x\", {\"y\": ", false, "[1,\"x\",{\"y\":null}]"},
        {"nothing readable", "zz", false, "null"},
        {"empty", "", false, "null"},
        {"nested too deep", std::string(100000, '['), false, "null"},
    };
    for (const auto& c : kCases) {
        // Starts as an object so that the cases expecting "null" prove the old value was replaced:
        // if the parser left v alone, "zz" would give "{}".
        Json::Value v(Json::objectValue);
        EXPECT_EQ(NetE::JParsePrefix(c.text, &v), c.whole) << c.name;
        EXPECT_EQ(NetE::JCompact(v), c.kept) << c.name;
    }
}

TEST(JObjectAt, AnswersAnObjectElementForWritingAndNullForAnythingElse) {
    static const struct {
        const char* name;
        const char* doc;
        int index;
        bool found;
    } kCases[] = {
        {"object element", R"([{"a": 1}, {"b": 2}])", 1, true},
        {"first element", R"([{"a": 1}])", 0, true},
        {"negative index", R"([{"a": 1}])", -1, false},
        {"index past the end", R"([{"a": 1}])", 1, false},
        {"far past the end", R"([{"a": 1}])", 1 << 30, false},
        {"element is a number", R"([3, {"a": 1}])", 0, false},
        {"element is an array", R"([[{"a": 1}]])", 0, false},
        {"element is null", R"([null])", 0, false},
        {"empty array", "[]", 0, false},
        {"an object, not an array", R"({"0": {"a": 1}})", 0, false},
        {"a text", R"("x")", 0, false},
        {"null", "null", 0, false},
    };
    for (const auto& c : kCases) {
        Json::Value v;
        ASSERT_TRUE(NetE::JParse(c.doc, &v)) << c.name;
        const std::string before = NetE::JCompact(v);
        // In JsonCpp, indexing a non-const array past its end inserts a null element there, so a
        // lookup that indexed first and checked later would change v and differ from before.
        Json::Value* e = NetE::JObjectAt(v, c.index);
        EXPECT_EQ(e != nullptr, c.found) << c.name;
        // Looking never grows or converts the document.
        EXPECT_EQ(NetE::JCompact(v), before) << c.name;
        if (e == nullptr) continue;
        (*e)["written"] = 1;
        EXPECT_EQ(NetE::JInt(NetE::JAt(v, static_cast<Json::ArrayIndex>(c.index)), "written"), 1)
            << c.name << ": the write reaches the element itself";
    }
}

}  // namespace
