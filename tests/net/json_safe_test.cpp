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
        Json::Value v(Json::objectValue);
        EXPECT_EQ(NetE::JParsePrefix(c.text, &v), c.whole) << c.name;
        EXPECT_EQ(NetE::JCompact(v), c.kept) << c.name;
    }
}

}  // namespace
