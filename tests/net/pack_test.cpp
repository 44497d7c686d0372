/*
 * Checks a byte packer and the frame reassembler that works on the same format, with expected
 * bytes worked out by hand. Frame and Header write through a CPack laid over a string's own
 * storage, Push hands the bytes to a _tagCHECK_PACK as one receive, and PopPack takes complete
 * bodies out. The CPack tests follow the cursor, because a refused read or write has to leave it
 * where it was. The CCheckPack tests follow pending, error and store: a framing fault drops what
 * is held and the next frame is taken, while an oversized frame blocks further pushes until Reset.
 */
#include "net/pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using NetE::_tagCHECK_PACK;
using NetE::CPack;

// A whole frame around `body`: head, size, body, tail (no cipher).
std::string Frame(const std::string& body) {
    // Eight bytes go around the body: two for the head, four for the size and two for the tail. A
    // body of 5 bytes gives 13.
    std::string out(body.size() + 8, '\0');
    // The pack borrows the string's storage with length 0, full capacity and the cursor at 0, so
    // the setters below fill the string in place.
    CPack pack(out.data(), 0, static_cast<int>(out.size()), 0);
    pack.SetShort(_tagCHECK_PACK::PACK_HEAD);
    pack.SetInt(static_cast<int>(body.size()));
    pack.SetBuffer(body.data(), static_cast<int>(body.size()));
    pack.SetShort(_tagCHECK_PACK::PACK_TAIL);
    return out;
}

// One call stands for one receive. False means the bytes were refused and nothing of them will
// come out of PopPack.
bool Push(_tagCHECK_PACK& pack, const std::string& bytes) {
    return pack.PushPack(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(CPack, WritesEveryFieldLittleEndianAndReadsItBack) {
    CPack pack(64);
    ASSERT_TRUE(pack.SetByte(0xAB));
    ASSERT_TRUE(pack.SetShort(0xEE22));
    ASSERT_TRUE(pack.SetInt(-2));
    ASSERT_TRUE(pack.SetULong(0xE7D53FC1));
    ASSERT_TRUE(pack.Setfloat(1.5f));
    ASSERT_TRUE(pack.SetInt64(0x0102030405060708LL));
    ASSERT_TRUE(pack.SetStringA("hi", 2));
    ASSERT_TRUE(pack.SetVarStringA("abc"));
    // The 2 is the plain string, which carries no count, so its reader must know the length. The 5
    // is a two-byte count and three characters. The sum is 30.
    EXPECT_EQ(pack.Length(), 1 + 2 + 4 + 4 + 4 + 8 + 2 + 5);
    // The low byte comes first: 0xEE22 becomes 22 EE, -2 becomes FE FF FF FF, and 1.5f, whose bits
    // are 0x3FC00000, becomes 00 00 C0 3F.
    const uint8_t kExpected[] = {0xAB, 0x22, 0xEE, 0xFE, 0xFF, 0xFF, 0xFF, 0xC1, 0x3F, 0xD5,
                                 0xE7, 0x00, 0x00, 0xC0, 0x3F, 0x08, 0x07, 0x06, 0x05, 0x04,
                                 0x03, 0x02, 0x01, 'h',  'i',  0x03, 0x00, 'a',  'b',  'c'};
    ASSERT_EQ(0, std::memcmp(pack.Buffer(), kExpected, sizeof(kExpected)));

    // The defaults passed to the reads below differ from the written values, so a refused read
    // cannot pass for a good one.
    CPack in(pack.Buffer(), pack.Length(), 0, 0);
    EXPECT_EQ(in.GetByte(0), 0xAB);
    EXPECT_EQ(in.GetShort(0), 0xEE22);
    EXPECT_EQ(in.GetInt(0), -2);
    EXPECT_EQ(in.GetULong(0), 0xE7D53FC1u);
    EXPECT_EQ(in.Getfloat(0), 1.5f);
    EXPECT_EQ(in.GetInt64(0), 0x0102030405060708LL);
    char text[8];
    // The array starts uninitialised, so the comparison that follows also proves that the read
    // adds the closing zero.
    EXPECT_EQ(in.GetStringA(text, 2), 2);
    EXPECT_STREQ(text, "hi");
    EXPECT_EQ(in.GetVarStringA(text, sizeof(text)), 3);
    EXPECT_STREQ(text, "abc");
    EXPECT_TRUE(in.IsEnd());
}

TEST(CPack, ReadsPastTheLimitGiveTheDefaultAndKeepTheCursor) {
    // Three bytes are left before the limit in every case; each read answers whether
    // it gave back its default (or -1).
    static const struct {
        const char* name;
        // Lambdas without captures convert to plain function pointers, which keeps the table a
        // simple static array.
        bool (*readsDefault)(CPack&);
    } kCases[] = {
        {"Int", [](CPack& p) { return p.GetInt(-7) == -7; }},
        {"ULong", [](CPack& p) { return p.GetULong(77) == 77u; }},
        {"float", [](CPack& p) { return p.Getfloat(2.5f) == 2.5f; }},
        {"Int64", [](CPack& p) { return p.GetInt64(-9) == -9; }},
        {"Buffer",
         [](CPack& p) {
             uint8_t d[4];
             return p.GetBuffer(d, 4) == -1;
         }},
        {"StringA",
         [](CPack& p) {
             // There is room for four characters and the zero, so the refusal can only come from
             // the source running out.
             char d[5];
             return p.GetStringA(d, 4) == -1;
         }},
        {"String",
         [](CPack& p) {
             wchar_t d[2];
             return p.GetString(d, 2, 2) == -1;
         }},
    };
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto& c : kCases) {
        // Eight bytes with the cursor at 5 leave three, and the smallest read in the table needs
        // four.
        CPack pack(data, 8, 0, 5);
        EXPECT_TRUE(c.readsDefault(pack)) << c.name;
        EXPECT_EQ(pack.Cursor(), 5) << c.name;
        EXPECT_FALSE(pack.IsEnd()) << c.name;
    }
}

TEST(CPack, WrappedDataWithCapacityZeroReadsExactlyItsLength) {
    // The two 0xFF bytes lie behind the wrapped length of 10. A read that strayed into them would
    // give 255 instead of the default 9.
    uint8_t data[12] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 0xFF, 0xFF};
    CPack pack(data, 10, 0, 0);
    EXPECT_EQ(pack.Capacity(), 10);
    EXPECT_EQ(pack.GetInt(0), 1);
    EXPECT_EQ(pack.GetInt(0), 2);
    EXPECT_FALSE(pack.IsEnd());
    EXPECT_EQ(pack.GetShort(0), 0x0403);
    EXPECT_TRUE(pack.IsEnd());
    EXPECT_EQ(pack.GetByte(9), 9);  // byte 10 lies past the wrapped length
}

TEST(CPack, WrappingRaisesTheLengthToTheCursor) {
    uint8_t data[16] = {};
    // The length is given as 2 and the cursor as 6. The length is raised to 6, so the cursor does
    // not stand beyond the data and nothing is left to read.
    CPack pack(data, 2, 16, 6);
    EXPECT_EQ(pack.Length(), 6);
    EXPECT_TRUE(pack.IsEnd());
}

TEST(CPack, AWriteThatDoesNotFitWritesNothing) {
    CPack pack(6);
    ASSERT_TRUE(pack.SetShort(0x1111));
    EXPECT_FALSE(pack.SetInt64(1));
    EXPECT_FALSE(pack.SetVarStringA("abcd"));  // 2 + 4 bytes do not fit in 4
    EXPECT_FALSE(pack.SetBuffer("12345", 5));
    EXPECT_EQ(pack.Cursor(), 2);
    EXPECT_EQ(pack.Length(), 2);
    // A variable string whose count was written before the room for its text was checked would
    // leave a 4 here. The byte is still zero, so the whole size is checked first.
    EXPECT_EQ(pack.Buffer()[2], 0);
    // Four bytes are left and four are needed: filling the capacity exactly is allowed.
    EXPECT_TRUE(pack.SetInt(-1));
    EXPECT_EQ(pack.Length(), 6);
}

TEST(CPack, FreeFunctionsTreatANegativeLimitAsUnlimited) {
    // The device identity file: a CRC with SetInt, then the code with SetBuffer.
    uint8_t raw[16] = {};
    int cursor = 0;
    // With a limit of -1 the caller answers for the room. The two writes take 8 of the 16 bytes.
    ASSERT_TRUE(NetE::SetInt(raw, 0x12345678, &cursor, -1));
    ASSERT_TRUE(NetE::SetBuffer(raw, "code", 4, &cursor, -1));
    EXPECT_EQ(cursor, 8);
    cursor = 0;
    EXPECT_EQ(NetE::GetInt(raw, 0, &cursor, -1), 0x12345678);
    cursor = 0;
    // A limit of 3 cannot hold a four-byte integer, so the default comes back and the cursor stays
    // at 0.
    EXPECT_EQ(NetE::GetInt(raw, -1, &cursor, 3), -1);
    EXPECT_EQ(cursor, 0);
}

TEST(CPack, WideStringsAreReadInEitherUnitSize) {
    // A wide string is stored as one byte of unit size, a two-byte count of units, and the units
    // themselves.
    CPack out(64);
    ASSERT_TRUE(out.SetVarString(L"\x4F60\x597D!"));  // unit size 4
    ASSERT_TRUE(out.SetByte(2));                      // a hand-made unit size 2 string
    ASSERT_TRUE(out.SetShort(2));
    ASSERT_TRUE(out.SetShort(0x4F60));
    ASSERT_TRUE(out.SetShort(0x0041));
    CPack in(out.Buffer(), out.Length(), 0, 0);
    wchar_t text[8];
    // The result counts characters, not bytes, and so does the capacity.
    EXPECT_EQ(in.GetVarString(text, 8), 3);
    EXPECT_EQ(std::wstring(text), L"\x4F60\x597D!");
    EXPECT_EQ(in.GetVarString(text, 8), 2);
    // The literal is split because a hex escape swallows every hex digit after it: joined, the A
    // would become part of the first character.
    EXPECT_EQ(std::wstring(text),
              L"\x4F60"
              L"A");
    EXPECT_TRUE(in.IsEnd());
}

TEST(CPack, VariableStringsThatCannotBeReadLeaveTheCursor) {
    static const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool wide;
        // Destination room in characters, the closing zero included. Three narrow characters are
        // refused at capacity 3 although all their bytes are present.
        int capacity;
    } kCases[] = {
        {"unit size 3", {3, 1, 0, 'a', 0, 0}, true, 8},
        {"count too big for the destination", {4, 4, 0, 'a', 0, 0, 0}, true, 4},
        {"count past the data", {4, 9, 0, 'a', 0, 0, 0}, true, 16},
        {"narrow count without room for the zero", {3, 0, 'a', 'b', 'c'}, false, 3},
        {"narrow count past the data", {9, 0, 'a'}, false, 16},
        {"narrow count cut short", {9}, false, 16},
    };
    for (const auto& c : kCases) {
        CPack in(c.bytes.data(), static_cast<int>(c.bytes.size()), 0, 0);
        wchar_t wide[16];
        char narrow[16];
        int got = c.wide ? in.GetVarString(wide, c.capacity) : in.GetVarStringA(narrow, c.capacity);
        EXPECT_EQ(got, -1) << c.name;
        // Even the unit size and count are given back, so the string can be read again from its
        // start.
        EXPECT_EQ(in.Cursor(), 0) << c.name;
    }
}

// [SECTION] _tagCHECK_PACK

TEST(CCheckPack, ReturnsAFrameSplitAcrossThreeReceivesOnce) {
    // The frame has 17 + 8 = 25 bytes. The first cut, after 3, falls inside the size field and the
    // second, after 13, inside the body.
    std::string frame = Frame("body of the frame");
    _tagCHECK_PACK pack;
    std::string body;
    ASSERT_TRUE(Push(pack, frame.substr(0, 3)));
    EXPECT_FALSE(pack.PopPack(&body));
    ASSERT_TRUE(Push(pack, frame.substr(3, 10)));
    EXPECT_FALSE(pack.PopPack(&body));
    EXPECT_TRUE(body.empty());
    ASSERT_TRUE(Push(pack, frame.substr(13)));
    ASSERT_TRUE(pack.PopPack(&body));
    EXPECT_EQ(body, "body of the frame");
    EXPECT_FALSE(pack.PopPack(&body));
    EXPECT_EQ(pack.pending, 0);
    EXPECT_EQ(pack.error, 0u);
}

TEST(CCheckPack, ReturnsTheSameFrameWhereverTheStreamIsCut) {
    std::string stream = Frame("first") + Frame(std::string(300, 'x')) + Frame("third");
    // The stream has 13 + 308 + 13 = 334 bytes. Cut 1 splits the first head, cut 15 falls between
    // the second head and its size, and most others fall in the long body.
    for (size_t cut = 1; cut < stream.size(); cut += 7) {
        _tagCHECK_PACK pack;
        std::vector<std::string> bodies;
        std::string body;
        for (const std::string& part : {stream.substr(0, cut), stream.substr(cut)}) {
            // Each part is drained before the next arrives, so frames complete in either half and
            // none may be returned twice.
            Push(pack, part);
            while (pack.PopPack(&body)) bodies.push_back(body);
        }
        ASSERT_EQ(bodies.size(), 3u) << "cut at " << cut;
        EXPECT_EQ(bodies[0], "first") << "cut at " << cut;
        EXPECT_EQ(bodies[1], std::string(300, 'x')) << "cut at " << cut;
        EXPECT_EQ(bodies[2], "third") << "cut at " << cut;
    }
}

TEST(CCheckPack, ReturnsTwoFramesOfOneReceiveOneAfterTheOther) {
    _tagCHECK_PACK pack;
    // One pop returns one body and must leave the second frame in the store for the next call.
    Push(pack, Frame("one") + Frame("two"));
    std::string body;
    ASSERT_TRUE(pack.PopPack(&body));
    EXPECT_EQ(body, "one");
    ASSERT_TRUE(pack.PopPack(&body));
    EXPECT_EQ(body, "two");
    EXPECT_FALSE(pack.PopPack(&body));
}

TEST(CCheckPack, DiscardsEverythingOnAFramingFaultAndRecoversWithTheNextFrame) {
    std::string sizeZero = Frame("").substr(0, 6) + std::string("\xEE\x22", 2);
    std::string negative = Frame("abc");
    // Bytes 2 to 5 are the size field. All ones read as a signed integer give -1.
    negative[2] = negative[3] = negative[4] = negative[5] = '\xFF';
    std::string badTail = Frame("abc");
    // Head, size and body stay right, so this fault shows only once the end of the frame is
    // compared.
    badTail.back() = 'x';
    static const struct {
        const char* name;
        std::string bytes;
        unsigned error;
    } kCases[] = {
        {"garbage before a frame", std::string(5, '\0') + Frame("lost"), 1},
        {"size 0", sizeZero + Frame("lost"), 2},
        {"negative size", negative + Frame("lost"), 2},
        {"tail mismatch", badTail + Frame("lost"), 3},
    };
    for (const auto& c : kCases) {
        _tagCHECK_PACK pack;
        std::string body;
        Push(pack, c.bytes);
        EXPECT_FALSE(pack.PopPack(&body)) << c.name;
        EXPECT_EQ(pack.error, c.error) << c.name;
        EXPECT_EQ(pack.pending, 0) << c.name;
        EXPECT_FALSE(pack.PopPack(&body)) << c.name << ": the frame behind the fault is gone";
        Push(pack, Frame("next"));
        ASSERT_TRUE(pack.PopPack(&body)) << c.name;
        EXPECT_EQ(body, "next") << c.name;
        // A good frame does not clear the error, so a nonzero value says that a fault happened at
        // some time, not that the latest pop failed.
        EXPECT_EQ(pack.error, c.error) << c.name << ": the last error stays";
    }
}

TEST(CCheckPack, WaitsForALargeFrameAndShrinksItsStoreWhenDrained) {
    std::string big(300000, 'q');  // beyond the 256 KB warning, still accepted
    std::string frame = Frame(big);
    _tagCHECK_PACK pack;
    std::string body;
    // The 300008 bytes arrive in 74 pushes, the last of 1000 bytes. The pop before each push must
    // find the frame incomplete, also on the empty store.
    for (size_t at = 0; at < frame.size(); at += 4096) {
        EXPECT_FALSE(pack.PopPack(&body));
        Push(pack, frame.substr(at, 4096));
    }
    ASSERT_TRUE(pack.PopPack(&body));
    EXPECT_EQ(body, big);
    EXPECT_EQ(pack.start, 0);
    // Without the shrink, the store would go on holding the space it needed for the large frame.
    EXPECT_LE(pack.store.size(), 131070u);
    Push(pack, Frame("small"));
    ASSERT_TRUE(pack.PopPack(&body));
    EXPECT_EQ(body, "small");
}

// The header of a frame announcing `size` body bytes, and nothing after it.
std::string Header(int32_t size) {
    // Two bytes of head and four of size. The size is written as given, with no body behind it.
    std::string out(6, '\0');
    CPack pack(out.data(), 0, 6, 0);
    pack.SetShort(_tagCHECK_PACK::PACK_HEAD);
    pack.SetInt(size);
    return out;
}

TEST(CCheckPack, RefusesAFrameOverTheLimitAsSoonAsItsHeaderArrives) {
    static const struct {
        const char* name;
        int limit;  // 0: the build setting (1 MiB)
        int32_t size;
        bool refused;
    } kCases[] = {
        {"a body at a small limit", 64, 64, false},
        {"one byte over a small limit", 64, 65, true},
        {"far over a small limit", 64, 4096, true},
        {"a body at the build setting", 0, 1 << 20, false},
        {"one byte over the build setting", 0, (1 << 20) + 1, true},
        {"the largest signed size", 0, 0x7FFFFFFF, true},
    };
    for (const auto& c : kCases) {
        _tagCHECK_PACK pack;
        pack.limit = c.limit;
        std::string body;
        ASSERT_TRUE(Push(pack, Header(c.size))) << c.name;
        EXPECT_FALSE(pack.PopPack(&body)) << c.name;
        if (!c.refused) {
            EXPECT_EQ(pack.error, 0u) << c.name << ": a frame within the limit is waited for";
            // The limit applies to the body alone: 64 is accepted at limit 64, although the whole
            // frame would take 72 bytes. The six header bytes stay held.
            EXPECT_EQ(pack.pending, 6) << c.name;
            continue;
        }
        EXPECT_EQ(pack.error, _tagCHECK_PACK::kTooLong) << c.name;
        EXPECT_EQ(pack.pending, 0) << c.name;
        // The stream is garbage from here on: not even a good frame is taken.
        EXPECT_FALSE(Push(pack, Frame("next"))) << c.name;
        EXPECT_FALSE(pack.PopPack(&body)) << c.name;
        // Unlike the other framing faults, this one lasts, and Reset is what lets the object take
        // a new stream.
        pack.Reset();
        ASSERT_TRUE(Push(pack, Frame("next"))) << c.name;
        ASSERT_TRUE(pack.PopPack(&body)) << c.name;
        EXPECT_EQ(body, "next") << c.name;
    }
}

TEST(CCheckPack, AHeaderOf0x7FFFFFFFFollowedByMegabytesHoldsNoMemory) {
    _tagCHECK_PACK pack;
    std::string body;
    std::string chunk(65536, '\x5A');
    // Before the limit, the pending count overflowed after 2 GiB and the next copy
    // wrote in front of the store; now nothing past the header is kept.
    ASSERT_TRUE(Push(pack, Header(0x7FFFFFFF) + chunk.substr(0, 100)));
    EXPECT_FALSE(pack.PopPack(&body));
    // Four mebibytes in 64 chunks, each of which must be turned away without being stored.
    for (int i = 0; i < 64; ++i) {
        EXPECT_FALSE(Push(pack, chunk));
        EXPECT_FALSE(pack.PopPack(&body));
    }
    EXPECT_EQ(pack.error, _tagCHECK_PACK::kTooLong);
    EXPECT_EQ(pack.pending, 0);
    EXPECT_EQ(pack.store.capacity() < 65536u, true);
}

TEST(CCheckPack, RefusesAPushThatWouldOverflowTheCountsWhenNothingIsPopped) {
    _tagCHECK_PACK pack;
    pack.limit = 256;
    std::string chunk(1 << 20, '\x22');
    int accepted = 0;
    // The count rises only for accepted pushes, and the loop ends at the first refusal. That has
    // to come within 40 MiB, far below the range of a signed count.
    for (int i = 0; i < 40 && Push(pack, chunk); ++i) ++accepted;
    EXPECT_LT(accepted, 40);
    EXPECT_EQ(pack.error, _tagCHECK_PACK::kTooLong);
    EXPECT_EQ(pack.pending, 0);
}

// Length 0, a negative length and a null pointer are each refused before the store is touched.
TEST(CCheckPack, RefusesEmptyPushes) {
    _tagCHECK_PACK pack;
    EXPECT_FALSE(pack.PushPack("x", 0));
    EXPECT_FALSE(pack.PushPack("x", -4));
    EXPECT_FALSE(pack.PushPack(nullptr, 4));
    EXPECT_EQ(pack.pending, 0);
}

}  // namespace
