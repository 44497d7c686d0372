/*
 * Checks bounded formatting, conversion between UTF-8, wide and locale-encoded text, UTF-8
 * validation and splitting, and small parsing and file-size helpers. Most tests walk a table and
 * print the row's name on failure. Wide strings hold one code point per element, which needs a
 * 32-bit wchar_t as on Linux. The last test also drives the logger: it redirects the log to its
 * own folder, provokes failures, flushes, and counts the messages written.
 */
#include "net/text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/log.h"

namespace {

using NetE::kMaxFormatted;

TEST(Builds, FormatsAndCutsLongResultsInsteadOfOverflowing) {
    // Must stay longer than kMaxFormatted, or this row would no longer be cut.
    std::string big(5000, 'x');
    static const struct {
        const char* name;
        std::string arg;
        // Length of the whole result, prefix included. "42:" takes 3 characters, so an argument of
        // kMaxFormatted - 3 just fits and one more character is cut.
        size_t length;
    } kCases[] = {
        {"short", "abc", 6},
        {"exactly the limit", std::string(kMaxFormatted - 3, 'y'), kMaxFormatted},
        {"one over the limit", std::string(kMaxFormatted - 2, 'y'), kMaxFormatted},
        {"far over the limit", big, kMaxFormatted},
    };
    for (const auto& c : kCases) {
        std::string s = NetE::builds("%d:%s", 42, c.arg.c_str());
        EXPECT_EQ(s.size(), c.length) << c.name;
        // The prefix and the first character of the argument survive, so the cut is taken from the
        // end.
        EXPECT_EQ(s.substr(0, 4), c.arg.empty() ? "42:" : "42:" + c.arg.substr(0, 1)) << c.name;
    }
    EXPECT_EQ(NetE::builds("%s/%03d", "maps", 7), "maps/007");
}

TEST(Wbuilds, FormatsAndCutsLongResultsInsteadOfFailing) {
    std::wstring big(5000, L'x');
    EXPECT_EQ(NetE::wbuilds(L"%d-%ls", 5, L"ab"), L"5-ab");
    std::wstring cut = NetE::wbuilds(L"%ls", big.c_str());
    EXPECT_EQ(cut.size(), kMaxFormatted);
    EXPECT_EQ(cut, big.substr(0, kMaxFormatted));
}

// The standard wide functions decode a %s argument by the current locale, which is "C" until a
// program changes it. The helper must read the bytes as UTF-8 regardless.
TEST(Wbuilds, ReadsNarrowArgumentsAsUtf8) {
    // "é" and "中" as UTF-8 inside a wide format.
    EXPECT_EQ(NetE::wbuilds(L"[%s]", "\xC3\xA9\xE4\xB8\xAD"), std::wstring(L"[\u00E9\u4E2D]"));
}

// Malformed input yields U+FFFD instead of an error. In "\xE4z" the lead byte expects two
// continuation bytes, but z is not one, so the lead becomes U+FFFD and z is read afresh. An
// incomplete sequence at the end, such as E4 B8, gives a single U+FFFD. Some literals are split
// because a hex escape would otherwise swallow a following b.
TEST(Utf8tow, DecodesAndDropsTrailingTabs) {
    static const struct {
        const char* name;
        std::string in;
        std::wstring out;
    } kCases[] = {
        {"trailing tabs removed", "abc\t\t", L"abc"},
        {"inner tab stays", "a\tb\t", L"a\tb"},
        {"empty", "", L""},
        {"two-byte", "\xC3\xA9", L"\u00E9"},
        {"three-byte", "a\xE4\xB8\xAD", L"a\u4E2D"},
        {"four-byte", "\xF0\x9F\x98\x80!", std::wstring{0x1F600, L'!'}},
        {"stray continuation byte",
         "a\x80"
         "b",
         std::wstring{L'a', 0xFFFD, L'b'}},
        {"cut short at the end", "ab\xE4\xB8", std::wstring{L'a', L'b', 0xFFFD}},
        {"cut short before ASCII keeps it", "\xE4z", std::wstring{0xFFFD, L'z'}},
    };
    for (const auto& c : kCases) EXPECT_EQ(NetE::utf8tow(c.in), c.out) << c.name;
}

TEST(Wtoutf8, RoundTripsEveryPlaneThroughUtf8tow) {
    // The values sit on both sides of each change in encoded length: 0x7F and 0x80, 0x7FF and
    // 0x800, 0xFFFF and 0x10000. 0x10FFFF is the last code point.
    std::wstring all{L'a', 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF, L'z'};
    EXPECT_EQ(NetE::utf8tow(NetE::wtoutf8(all)), all);
    // One past the last code point is dropped, not replaced with U+FFFD as utf8tow does for bad
    // bytes.
    EXPECT_EQ(NetE::wtoutf8(std::wstring{L'a', 0x110000, L'b'}), "ab");
}

// The structure counts, not the modern four-byte limit: FC announces five continuation bytes and
// is accepted with them. Empty text is refused, as are vertical tab, zero and delete, though
// several other control characters pass. The zero-byte row gives its length explicitly, since the
// string would otherwise end at the zero.
TEST(IsUtf8, AcceptsWellFormedTextWithoutControlCharacters) {
    static const struct {
        const char* name;
        std::string in;
        bool ok;
    } kCases[] = {
        {"ascii", "hello, world", true},
        {"empty", "", false},
        {"allowed controls", "\a\b\t\n\f\r\x1b", true},
        {"vertical tab", "a\vb", false},
        {"zero byte", std::string("a\0b", 3), false},
        {"delete", "a\x7F", false},
        {"two and three bytes", "\xC3\xA9\xE4\xB8\xAD", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"six bytes", "\xFC\x80\x80\x80\x80\x80", true},
        {"lead without continuation", "\xC3z", false},
        {"cut short at the end", "a\xE4\xB8", false},
        {"stray continuation", "\x80", false},
        {"0xFE", "\xFE", false},
    };
    for (const auto& c : kCases) EXPECT_EQ(NetE::is_utf8(c.in), c.ok) << c.name;
}

TEST(Utf8Size, CountsCharactersNotBytes) {
    static const struct {
        const char* name;
        std::string in;
        size_t size;
    } kCases[] = {
        {"letter and three-byte", "a\xE4\xB8\xAD", 2},
        {"empty", "", 0},
        {"four-byte", "\xF0\x9F\x98\x80", 1},
        {"ascii", "abcdef", 6},
    };
    for (const auto& c : kCases) EXPECT_EQ(NetE::utf8_size(c.in), c.size) << c.name;
}

TEST(Utf8ToVector, SplitsIntoCharactersInOrder) {
    std::vector<std::string> want{"a", "\xE4\xB8\xAD", "\xC3\xA9", "\xF0\x9F\x98\x80", "z"};
    std::string text;
    for (const auto& s : want) text += s;
    // The parts are 1, 3, 2, 4 and 1 bytes long, so the cuts can only be recovered from the bytes
    // themselves.
    EXPECT_EQ(NetE::utf8_to_vector(text), want);
    EXPECT_TRUE(NetE::utf8_to_vector("").empty());
    // A leading continuation byte stands alone, so nothing is lost.
    EXPECT_EQ(NetE::utf8_to_vector("\x80"
                                   "a"),
              (std::vector<std::string>{"\x80", "a"}));
}

// The result is the index after the word and the blanks behind it. In " \t go  on" the word fills
// 3 and 4, blanks fill 5 and 6, so the answer is 7. With nothing after the word it equals the text
// length, and 0 means no word was found.
TEST(ParseSpace, TakesTheFirstWordAndAnswersWhereTheNextStarts) {
    static const struct {
        const char* name;
        const char* in;
        const char* word;
        size_t next;
    } kCases[] = {
        {"two words", "move 12", "move", 5},
        {"leading blanks", " \t go  on", "go", 7},
        {"single word", "alone", "alone", 5},
        {"word then blanks", "end \t", "end", 5},
        {"empty", "", "", 0},
        {"only blanks", " \t ", "", 0},
    };
    for (const auto& c : kCases) {
        // Filled beforehand to show that the output is cleared even when there is no word.
        std::string word = "stale";
        EXPECT_EQ(NetE::ParseSpace(word, c.in), c.next) << c.name;
        EXPECT_EQ(word, c.word) << c.name;
    }
    std::string word;
    EXPECT_EQ(NetE::ParseSpace(word, nullptr), 0u);
}

// Only spaces are trimmed, so a tab at either end also protects the spaces inside it.
TEST(Strtrim, RemovesSpacesButKeepsTabs) {
    static const struct {
        const char* name;
        std::wstring in;
        std::wstring out;
    } kCases[] = {
        {"both ends", L"  ab c  ", L"ab c"}, {"tabs stay", L"\t a \t", L"\t a \t"},
        {"only spaces", L"    ", L""},       {"empty", L"", L""},
        {"nothing to do", L"x", L"x"},
    };
    for (const auto& c : kCases) {
        std::wstring s = c.in;
        NetE::strtrim(s);
        EXPECT_EQ(s, c.out) << c.name;
    }
}

TEST(GetSizeFormLen, AnswersTheSizeAndLeavesThePosition) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("0123456789", f);
    // Starts away from both ends, so a helper that rewound the file or left it at the end would be
    // noticed.
    std::fseek(f, 3, SEEK_SET);
    EXPECT_EQ(NetE::GetSizeFormLen(f), 10);
    EXPECT_EQ(std::ftell(f), 3);
    EXPECT_EQ(std::fgetc(f), '3');
    std::fclose(f);
    EXPECT_EQ(NetE::GetSizeFormLen(nullptr), 0);
}

TEST(WtosStow, ConvertUnderTheNamedLocale) {
    // One, three and four bytes in UTF-8, 8 in total.
    std::wstring wide{L'a', 0x4E2D, 0x1F600};
    std::string utf8 = "a\xE4\xB8\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(NetE::wtos(wide, "C.UTF-8"), utf8);
    EXPECT_EQ(NetE::stow(utf8, "C.UTF-8"), wide);
    // The caller's locale is left as it was.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
}

TEST(WtosStow, FailuresAreEmptyAndLogged) {
    // The process id keeps simultaneous runs out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() /
               ("text_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    NetE::SetLogFolder(dir.string());

    EXPECT_EQ(NetE::wtos(L"abc", "no_SUCH.locale"), "");
    EXPECT_EQ(NetE::stow("abc", "no_SUCH.locale"), L"");
    EXPECT_EQ(NetE::stow("\xFF\xFE", "C.UTF-8"), L"");        // not UTF-8
    EXPECT_EQ(NetE::wtos(std::wstring(1, 0x4E2D), "C"), "");  // no such character in ASCII
    // Flushing comes before the file is read, so that the count doesn't miss messages not yet
    // written.
    ASSERT_TRUE(NetE::FlushLog());

    std::ifstream in(dir / NetE::kNetLog);
    std::stringstream log;
    log << in.rdbuf();
    std::string text = log.str();
    size_t count = 0;
    // Stepping one past each hit keeps find from returning the same message again.
    for (size_t at = 0; (at = text.find("Couldn't convert string.", at)) != std::string::npos; ++at)
        ++count;
    // One message for each of the four failing calls: two unknown locales and two texts that can't
    // be converted.
    EXPECT_EQ(count, 4u) << text;
    // The log is pointed elsewhere before its folder is deleted.
    NetE::SetLogFolder("");
    std::filesystem::remove_all(dir);
}

}  // namespace
