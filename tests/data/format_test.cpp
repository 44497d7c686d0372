/*
 * Pins down a printf-like formatter that checks each argument against its conversion, the listing
 * of the argument kinds a format asks for, and the message lookup built on formatting. Tables
 * cover exact results, then a long pseudo-random run looks for formats that break it. Message
 * tests write their table file first and reset the cached one, because the table is read once and
 * then kept.
 */
#include "data/format.h"

#include <gtest/gtest.h>

#include <string>

#include "data/messinfo.h"
#include "data_test_support.h"

namespace {

using vesk::Format;

TEST(Format, WritesArgumentsOfTheirKind) {
    const std::string name = "Lin";
    // The results are computed while the table is built; the loop just compares them. The
    // argument's own type decides its width, not the modifier: "%ld" takes a plain int, and "%u"
    // of -1 gives 2^32 - 1, not a 64-bit value.
    static const struct {
        const char* name;
        std::string got, want;
    } kCases[] = {
        {"plain text", Format("Please wait"), "Please wait"},
        {"int", Format("%d gold", 42), "42 gold"},
        {"negative int", Format("%i", -7), "-7"},
        {"int64", Format("%lld", int64_t{12345678901}), "12345678901"},
        {"long modifier on int", Format("%ld", 5), "5"},
        {"unsigned of a negative int", Format("%u", -1), "4294967295"},
        {"hex", Format("%x/%X", 255, 255), "ff/FF"},
        {"char", Format("[%c]", 'A'), "[A]"},
        {"c string", Format("Hello %s.", "Mei"), "Hello Mei."},
        {"std string", Format("%s joined", name), "Lin joined"},
        {"precision", Format("%.2fK", 1.5f), "1.50K"},
        {"int for a float", Format("%.1f", 3), "3.0"},
        {"width and flags", Format("[%5d][%-4s][%05d]", 42, "ab", 7), "[   42][ab  ][00007]"},
        {"percent", Format("%d%%", 50), "50%"},
        {"alternate hex, and no alternate decimal", Format("%#x %#d", 255, 7), "0xff 7"},
        {"string precision", Format("%.3s", "abcdef"), "abc"},
        {"star width", Format("[%*d]", 4, 1), "[   1]"},
        {"two kinds in order", Format("%s has %d", "Ana", 3), "Ana has 3"},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.got, c.want) << c.name;
}

// A mismatch costs only its own field, and the text around it survives. An int is accepted for
// "%f", as the table above shows, but a double for "%d" is not.
TEST(Format, GivesAnEmptyFieldForAMissingOrWrongArgument) {
    // In "%d %s" with "a" and "b", "%d" uses up "a" and writes nothing, so the space and "b"
    // remain. The NUL row passes a length of 4, since a plain C string would end right after the
    // "%".
    static const struct {
        const char* name;
        std::string got, want;
    } kCases[] = {
        {"missing int", Format("Error %d."), "Error ."},
        {"missing text", Format("%s and %s", "one"), "one and "},
        {"text for int", Format("[%d]", "abc"), "[]"},
        {"int for text", Format("[%s]", 12), "[]"},
        {"double for int", Format("[%d]", 1.5), "[]"},
        {"text for float", Format("[%f]", "x"), "[]"},
        {"wrong kind still takes its argument", Format("%d %s", "a", "b"), " b"},
        {"null c string", Format("[%s]", static_cast<const char*>(nullptr)), "[]"},
        {"%n writes nothing", Format("a%nb", 1), "ab"},
        {"%p writes nothing", Format("a%pb", 1), "ab"},
        {"cut-off specifier", Format("50%", 1), "50"},
        {"NUL as a conversion", Format(std::string_view("a%\0b", 4), 1), "ab"},
        {"huge width is capped", std::to_string(Format("%999999999d", 1).size()), "256"},
        {"extra arguments are ignored", Format("%d", 1, 2, 3), "1"},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(Format, ListsTheArgumentKindsOfAFormat) {
    // The letters are s for text, i for integers and characters, and f for floating point. A star
    // takes an argument too, so "%*d" gives "ii", while "%%" adds nothing.
    static const struct {
        const char* format;
        bool ok;
        const char* kinds;
    } kCases[] = {
        {"none", true, ""},
        {"%s has %d, %.2f%%", true, "sif"},
        {"%-5lld %c %x", true, "iii"},
        {"%*d", true, "ii"},
        {"bad %q", false, ""},
        {"%n", false, ""},
        {"ends in %", false, ""},
    };
    for (const auto& c : kCases) {
        std::string kinds;
        EXPECT_EQ(vesk::FormatArgKinds(c.format, &kinds), c.ok) << c.format;
        // After a refusal the listed kinds are not checked, so nothing here promises what they
        // hold.
        if (c.ok) {
            EXPECT_EQ(kinds, c.kinds) << c.format;
        }
    }
}

class MessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The leading comment line has to be skipped by the reader, and "num" is a number on
        // purpose, for the test of values that are not text.
        folder_.WriteEnciphered("messinfo.json",
                                "// messages\n{\"inputOk\": \"You typed %s\", \"wait\": \"Wait\","
                                " \"num\": 5, \"disconnect\": \"Disconnected, error %d\"}");
        // Drops a table cached earlier, so that the next lookup reads this folder's file.
        CMessInfo::Reset();
    }
    void TearDown() override { CMessInfo::Reset(); }
    vesk_test::TempDataFolder folder_;
};

TEST_F(MessTest, FormatsTheTextOfAKey) {
    EXPECT_EQ(Mess("inputOk", "hello"), "You typed hello");
    EXPECT_EQ(Mess("disconnect", -3), "Disconnected, error -3");
    EXPECT_EQ(Mess("wait"), "Wait");
    // A server reply's text must not be read as a format of its own.
    EXPECT_EQ(Mess("inputOk", "100%s%n"), "You typed 100%s%n");
}

// A number is not turned into text: "num" gives an empty string, not "5". A null key is accepted
// and gives the same.
TEST_F(MessTest, AMissingKeyOrANonTextGivesAnEmptyText) {
    EXPECT_EQ(Mess("noSuchKey", 1, "a"), "");
    EXPECT_EQ(Mess("num"), "");
    EXPECT_EQ(Mess(nullptr), "");
}

TEST_F(MessTest, TheTableIsReadOnceAndKeptAfterTheFileChanges) {
    EXPECT_EQ(Mess("wait"), "Wait");
    // This new file goes unnoticed until the table is reset.
    folder_.WriteEnciphered("messinfo.json", "{\"wait\": \"Other\"}");
    EXPECT_EQ(Mess("wait"), "Wait");
}

}  // namespace

namespace {

// Formats from the resource server are not trusted: any text, with any arguments,
// formats without reading past what was passed (the sanitizer build checks it).
TEST(Format, SurvivesArbitraryFormats) {
    // The percent sign is repeated so that conversions start often; the rest mixes flags, widths,
    // length modifiers, and valid and unknown conversions.
    static const char kAlphabet[] = "%%%%dsfxXcnp.*-+ #0123456789lhqzjLabc";
    // A fixed seed makes each run try the same formats, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the upper 16 are used.
        return seed >> 16;
    };
    size_t longest = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string format;
        int len = static_cast<int>(next() % 24);
        // The subtraction keeps the array's terminating NUL out of the choice.
        for (int i = 0; i < len; ++i) format += kAlphabet[next() % (sizeof kAlphabet - 1)];
        std::string out;
        // Varies the arguments from none to four of different kinds, so formats meet missing,
        // surplus and mismatched ones.
        switch (next() % 4) {
            case 0:
                out = Format(format);
                break;
            case 1:
                out = Format(format, 7);
                break;
            case 2:
                out = Format(format, "x", -1.5);
                break;
            default:
                out = Format(format, int64_t{-9}, "yy", 3u, 2.5f);
                break;
        }
        std::string kinds;
        // Its answer is ignored; the call is there to run the listing over the same odd formats.
        vesk::FormatArgKinds(format, &kinds);
        // Keeps the longest result of the whole run for the single check at the end. A format has
        // at most 23 characters, so the bound of 14400 leaves over 600 bytes for each.
        longest = std::max(longest, out.size());
    }
    // Widths are capped, so no format makes an outsized text.
    EXPECT_LT(longest, 24u * 600u);
}

}  // namespace
