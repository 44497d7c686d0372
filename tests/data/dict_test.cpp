/*
 * Covers the forbidden-word list: checking names, masking text, and the matching beneath both.
 * Tests fill the list either through an enciphered word file, which is read when a check first
 * needs it, or by adding words directly. The list and the message table outlive a single test, so
 * both are reset around each one.
 */
#include "data/dict.h"

#include <gtest/gtest.h>

#include "data/messinfo.h"
#include "data_test_support.h"

namespace {

class DictTest : public ::testing::Test {
protected:
    void SetUp() override {
        dict::reset();
        CMessInfo::Reset();
    }
    void TearDown() override {
        dict::reset();
        CMessInfo::Reset();
    }
    // Only writes the file; the words take effect at the next check or load_words() call.
    void Words(const char* json) { folder_.WriteEnciphered("forbidden.json", json); }
    // Takes a copy because the masking edits its argument in place.
    static std::string Masked(std::string text) {
        MessCheckReplace(text);
        return text;
    }
    vesk_test::TempDataFolder folder_;
};

// 1 means the name is allowed and 0 that it is refused. An empty name is refused as well, though
// it holds no word.
TEST_F(DictTest, NamesAreCheckedCaseInsensitively) {
    Words("[\"bad\"]");
    static const struct {
        const char* name;
        int want;
    } kCases[] = {{"BadBoy", 0}, {"myBAD", 0}, {"bda", 1}, {"ba", 1}, {"", 0}};
    for (const auto& c : kCases) EXPECT_EQ(NameIsCheck(c.name), c.want) << c.name;
}

// One star is written per byte, so the length stays the same: the three-byte character in "a?b"
// becomes three stars, giving "a***b".
TEST_F(DictTest, MasksEveryByteOfAForbiddenWord) {
    Words("[\"bad\", \"\xe5\x9d\x8f\"]");  // "bad" and one three-byte character
    static const struct {
        const char* name;
        const char* text;
        const char* want;
    } kCases[] = {
        {"word at the end", "so bad", "so ***"},
        {"upper case", "SO BAD!", "SO ***!"},
        {"twice", "badbad", "******"},
        {"three-byte character",
         "a\xe5\x9d\x8f"
         "b",
         "a***b"},
        {"nothing", "good", "good"},
        {"empty", "", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(Masked(c.text), c.want) << c.name;
}

// Matching finds "bc" inside "abc", but masking does not: it walks "ab" towards "abx", fails at
// "c" and goes on from there, never trying "b" as a start.
TEST_F(DictTest, ReplaceResumesAfterAPartialWalk) {
    Words("[\"abx\", \"bc\"]");
    dict::load_words();
    EXPECT_EQ(dict::match("abc", 0), 1);
    EXPECT_EQ(Masked("abc"), "abc");
    EXPECT_EQ(Masked("bc abc"), "** abc");
}

TEST_F(DictTest, PrefixWordsFollowTheOrderTheyWereAdded) {
    dict::push_back("abc");
    dict::push_back("ab");  // adds nothing: "ab" alone is no word
    EXPECT_EQ(dict::match("ab", 0), 0);
    EXPECT_EQ(dict::match("xabc", 0), 1);
    dict::reset();
    dict::push_back("ab");
    dict::push_back("abc");  // stops at the end of "ab"
    EXPECT_EQ(dict::match("ab", 0), 1);
    std::string text = "abc";
    dict::replace(text, 0);
    EXPECT_EQ(text, "**c");
    // An array, not a pointer to a literal, since the text is overwritten in place.
    char raw[] = "zabcz";
    dict::replace(raw, 1);
    EXPECT_STREQ(raw, "z**cz");
}

// Offset 1 leaves "ad" of "bad", so nothing matches. An offset past the end or a null text gives
// 0.
TEST_F(DictTest, MatchStartsAtTheGivenOffset) {
    dict::push_back("bad");
    EXPECT_EQ(dict::match("bad", 1), 0);
    EXPECT_EQ(dict::match("xbad", 1), 1);
    EXPECT_EQ(dict::match("bad", 99), 0);
    EXPECT_EQ(dict::match(nullptr, 0), 0);
}

// Names are compared by whole characters: the full three-byte character is refused, while its
// first two bytes alone pass.
TEST_F(DictTest, NamesWithAForbiddenCharacterAreRejected) {
    folder_.WriteEnciphered("messinfo.json", "{\"guoLvString\": \" *\xe3\x80\x80\"}");
    static const struct {
        const char* name;
        int want;
    } kCases[] = {{"Ana", 1}, {"An a", 0}, {"A*", 0}, {"x\xe3\x80\x80", 0}, {"\xe3\x80", 1}};
    for (const auto& c : kCases) EXPECT_EQ(NameIsCheck(c.name), c.want) << c.name;
}

// A failed load is not remembered. Until the file appears names pass and text stays unmasked.
TEST_F(DictTest, AMissingWordFileIsTriedAgainLater) {
    EXPECT_EQ(NameIsCheck("BadBoy"), 1);
    EXPECT_EQ(Masked("so bad"), "so bad");
    Words("[\"bad\"]");
    EXPECT_EQ(NameIsCheck("BadBoy"), 0);
}

// The 0xff byte and the cut-off 0xe5 at the end each become an item of their own, making six.
// Lowering changes ASCII letters and leaves the two-byte capital as it is.
TEST(DictSplit, SplitsUtf8AndKeepsStrayBytes) {
    auto chars = dict::split("a\xc3\xa9\xe5\x9d\x8f\xf0\x9f\x98\x80\xff\xe5");
    ASSERT_EQ(chars.size(), 6u);
    EXPECT_EQ(chars[1], "\xc3\xa9");
    EXPECT_EQ(chars[2], "\xe5\x9d\x8f");
    EXPECT_EQ(chars[3], "\xf0\x9f\x98\x80");
    EXPECT_EQ(chars[4], "\xff");
    EXPECT_EQ(chars[5], "\xe5");
    std::vector<std::string> mixed = {"A", "z", "\xc3\x89", "Q"};
    dict::utf8_to_lower(mixed);
    EXPECT_EQ(mixed, (std::vector<std::string>{"a", "z", "\xc3\x89", "q"}));
}

}  // namespace
