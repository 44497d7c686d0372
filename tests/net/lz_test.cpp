/*
 * Holds the LZSS codec CLZCompress against a separate reference implementation, byte for byte for
 * encoded streams and by output for decoded ones. Compress and Decompress run each call on a fresh
 * codec and turn its count into a vector size, and Inputs supplies plain data shared by several
 * tests. Other tests build streams by hand to reach the borders of the format: a flag byte leads
 * up to eight items, lowest bit first, where 1 means a literal byte and 0 a two-byte reference
 * into the ring.
 */
#include "net/lz.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/lzss_reference.h"
#include "tests/support/res_messages.h"
#include "tests/support/wire_corpus.h"

namespace {

using NetE::CLZCompress;
using vesk_test::ReferenceLzss;

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& in) {
    // More room than the format needs: pure literals cost one flag byte for every eight, so the
    // output buffer is not what limits these tests.
    std::vector<uint8_t> out(in.size() * 3 + 16);
    auto lz = std::make_unique<CLZCompress>();
    int n = lz->Compress(in.data(), static_cast<int>(in.size()), out.data(),
                         static_cast<int>(out.size()));
    // A failed call comes back as an empty vector, the same as for empty input; callers notice it
    // by comparing with the reference stream or by decoding.
    out.resize(n < 0 ? 0 : n);
    return out;
}

// Decodes into exactly `expected` bytes of a larger buffer whose tail is a guard.
int Decompress(const std::vector<uint8_t>& in, int expected, std::vector<uint8_t>* out) {
    out->assign(static_cast<size_t>(expected) + 64, 0xA5);
    auto lz = std::make_unique<CLZCompress>();
    int n = lz->UnCompress(in.data(), static_cast<int>(in.size()), out->data(), expected);
    for (size_t k = expected; k < out->size(); ++k)
        if ((*out)[k] != 0xA5) ADD_FAILURE() << "decoder wrote past the expected length";
    // On success the vector shrinks to what was decoded, which may be less than expected. On
    // failure it keeps its padded size, so its content means something only after the result was
    // checked.
    if (n >= 0) out->resize(n);
    return n;
}

struct Input {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Short inputs (the match finder compares past their end), leading spaces (matches
// into the pre-filled ring), long runs, window-sized repeats, the game corpus, noise.
std::vector<Input> Inputs() {
    std::vector<Input> out;
    // These 41 entries must be pushed first: the loop below uses the length n as the index into
    // out. The pattern is "baabaa...", so n = 4 gives "baab".
    for (int n = 0; n <= 40; ++n) out.push_back({"ab* of " + std::to_string(n), {}});
    for (int n = 0; n <= 40; ++n)
        for (int k = 0; k < n; ++k) out[n].bytes.push_back(k % 3 ? 'a' : 'b');
    out.push_back(
        {"leading spaces", Bytes(std::string(40, ' ') + "then text" + std::string(30, ' '))});
    out.push_back({"600 letters a", std::vector<uint8_t>(600, 'a')});
    out.push_back({"64 KB of zeros", std::vector<uint8_t>(65536, 0)});
    std::string period;
    // The first 4096 characters cycle through 17 symbols; from there on each is one code higher,
    // '0' becoming '1'. The 5000 characters are then repeated whole, at a distance greater than
    // the 4096 positions a 12-bit reference can name.
    for (int k = 0; k < 5000; ++k)
        period += static_cast<char>("0123456789abcdefg"[k % 17] + k / 4096);
    out.push_back({"repeats across the window edge", Bytes(period + period)});
    out.push_back({"high bytes", Bytes(std::string(300, '\xFF') + std::string(300, '\x80'))});
    int i = 0;
    for (const std::string& m : vesk_test::GameCorpus())
        out.push_back(
            {"game message " + std::to_string(i++) + " of " + std::to_string(m.size()), Bytes(m)});
    for (size_t size : {1u, 17u, 600u, 9000u})
        out.push_back(
            {"random " + std::to_string(size), Bytes(vesk_test::RandomBytes(size, size))});
    return out;
}

TEST(CLZCompress, WritesTheClassicEncodersStreamByteForByte) {
    for (const Input& c : Inputs()) {
        std::vector<uint8_t> ours = Compress(c.bytes);
        std::vector<uint8_t> classic = ReferenceLzss::Encode(c.bytes);
        ASSERT_EQ(ours, classic) << c.name;
    }
}

TEST(CLZCompress, WritesTheClassicStreamForThousandsOfGameMessages) {
    // Distinct messages from the res/ records at every size the wire sees, through a
    // fresh encoder and through one reused from the message before (as a sending
    // thread's frame writer does not, but a caller may).
    const vesk_test::ResPool& pool = vesk_test::SourceResPool();
    ASSERT_FALSE(pool.empty());
    const size_t kSizes[] = {30, 200, 509, 600, 1000, 2048, 4096, 8192};
    auto reused = std::make_unique<CLZCompress>();
    std::vector<uint8_t> out;
    int inputs = 0;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        for (size_t size : kSizes) {
            std::vector<uint8_t> in = Bytes(vesk_test::ResMessage(pool, size, seed * 31 + size));
            std::vector<uint8_t> classic = ReferenceLzss::Encode(in);
            ASSERT_EQ(Compress(in), classic) << "seed " << seed << " of " << size;
            // Sized afresh for each message, since nothing from the previous one may be left to
            // compare; only the encoder itself is carried over.
            out.assign(in.size() * 3 + 16, 0);
            int n = reused->Compress(in.data(), static_cast<int>(in.size()), out.data(),
                                     static_cast<int>(out.size()));
            ASSERT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + (n < 0 ? 0 : n)), classic)
                << "reused, seed " << seed << " of " << size;
            ++inputs;
        }
    }
    // 300 seeds by 8 sizes give 2400 inputs; the floor catches a later change to the loops that
    // quietly tests far less.
    EXPECT_GE(inputs, 2000);
}

TEST(CLZCompress, DecodesRunsOfLiteralsUpToTheExpectedLength) {
    // Literal runs are copied a word at a time; near the end of the destination or of
    // the stream each byte must still be checked.
    for (int groups = 1; groups <= 4; ++groups) {
        for (int tail = 0; tail <= 8; ++tail) {
            std::vector<uint8_t> stream;
            std::vector<uint8_t> plain;
            for (int g = 0; g < groups; ++g) {
                const bool last = g == groups - 1;
                const int items = last ? tail : 8;
                // Announces eight literals even when the last group holds fewer, so the stream
                // ends inside the group. With 2 groups and a tail of 3 it has 1 + 8 + 1 + 3 = 13
                // bytes and decodes to 11.
                stream.push_back(0xFF);
                for (int k = 0; k < items; ++k) {
                    stream.push_back(static_cast<uint8_t>('a' + (g * 8 + k) % 26));
                    plain.push_back(stream.back());
                }
            }
            const int size = static_cast<int>(plain.size());
            const std::string name =
                std::to_string(groups) + " groups, " + std::to_string(tail) + " in the last";
            std::vector<uint8_t> out;
            ASSERT_EQ(Decompress(stream, size, &out), size) << name;
            EXPECT_EQ(out, plain) << name;
            // An empty result has no shorter length to try: size - 1 would be -1, which Decompress
            // would turn into a huge unsigned offset.
            if (size > 0) {
                EXPECT_EQ(Decompress(stream, size - 1, &out), -1) << name;
            }
            // With three bytes to spare the end of the stream has to stop the decoder, and the
            // count must be what was decoded, not the room given.
            EXPECT_EQ(Decompress(stream, size + 3, &out), size) << name;
        }
    }
    // Runs that break off at a reference, at every position in the group.
    for (int at = 0; at < 8; ++at) {
        // Clears just the flag bit of the reference: at = 2 gives 0xFB.
        std::vector<uint8_t> stream{static_cast<uint8_t>(0xFF & ~(1u << at))};
        for (int k = 0; k < 8; ++k) {
            if (k == at) {
                // The position is 12 bits, the low eight here and the upper four in the high
                // nibble of the next byte: 0xFEE = 4078. The low nibble is the length less 3. For
                // at = 1 the only byte written so far is 'k', so the copy reads its own output and
                // yields "kkk"; a block copy would get this overlap wrong.
                stream.push_back(0xEE);  // ring position 4078: the first byte written
                stream.push_back(0xF0);  // three bytes long
            } else {
                stream.push_back(static_cast<uint8_t>('k' + k));
            }
        }
        // Seven literals and one three-byte reference decode to 10 bytes. At position 0 the
        // reference reads ring bytes that nothing has written yet, so the reference decoder
        // supplies the expected content.
        std::vector<uint8_t> classic = ReferenceLzss::Decode(stream);
        std::vector<uint8_t> out;
        ASSERT_EQ(Decompress(stream, static_cast<int>(classic.size()), &out),
                  static_cast<int>(classic.size()))
            << "reference at " << at;
        EXPECT_EQ(out, classic) << "reference at " << at;
    }
}

TEST(CLZCompress, RoundTripsEveryInput) {
    for (const Input& c : Inputs()) {
        std::vector<uint8_t> packed = Compress(c.bytes);
        std::vector<uint8_t> back;
        ASSERT_EQ(Decompress(packed, static_cast<int>(c.bytes.size()), &back),
                  static_cast<int>(c.bytes.size()))
            << c.name;
        EXPECT_EQ(back, c.bytes) << c.name;
    }
}

TEST(CLZCompress, DecodesArbitraryStreamsAsTheClassicDecoderDoes) {
    // Noise exercises references into the initial ring, overlapping copies and
    // streams that end inside a group or inside a reference.
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        // The product is reduced before 1 is added, so lengths run from 1 to 700 at most and are
        // not zero: seed 1 gives 38, seed 19 gives 4.
        std::string noise = vesk_test::RandomBytes(1 + seed * 37 % 700, seed);
        std::vector<uint8_t> in = Bytes(noise);
        std::vector<uint8_t> classic = ReferenceLzss::Decode(in);
        std::vector<uint8_t> ours;
        // Noise has no plain text with a known length, so the classic decoder's output size serves
        // as the expected length, leaving no spare room in the destination.
        ASSERT_EQ(Decompress(in, static_cast<int>(classic.size()), &ours),
                  static_cast<int>(classic.size()))
            << "seed " << seed;
        EXPECT_EQ(ours, classic) << "seed " << seed;
    }
}

TEST(CLZCompress, CodesARunAsOneLiteralAndReferences) {
    std::vector<uint8_t> run(600, 'a');
    std::vector<uint8_t> packed = Compress(run);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0] & 1, 1) << "the first item is a literal";
    EXPECT_EQ(packed[1], 'a');
    // Flag bytes come every eight items: after the first, every flag bit is 0.
    size_t at = 0, items = 0;
    // Walks the stream as a decoder would, one byte for a literal and two for a reference. The
    // inner loop also stops at the end of the stream, because the last group may be short.
    while (at < packed.size()) {
        uint8_t flags = packed[at++];
        for (int bit = 0; bit < 8 && at < packed.size(); ++bit, ++items) {
            bool literal = flags >> bit & 1;
            EXPECT_EQ(literal, items == 0) << "item " << items;
            at += literal ? 1 : 2;
        }
    }
    // The 599 bytes after the literal need at least 34 references of up to 18 bytes. That is 35
    // items in 5 groups: 1 + 68 + 5 = 74 bytes.
    EXPECT_LT(packed.size(), 100u);
    std::vector<uint8_t> back;
    EXPECT_EQ(Decompress(packed, 600, &back), 600);
    EXPECT_EQ(back, run);
}

TEST(CLZCompress, RefusesToDecodeBeyondTheExpectedLength) {
    std::vector<uint8_t> text = Bytes(vesk_test::GameMessage(3000, 7));
    std::vector<uint8_t> packed = Compress(text);
    const int size = static_cast<int>(text.size());
    static const struct {
        const char* name;
        // How many bytes the allowed length falls short of the real one; the last case leaves 0,
        // where even the first item must be refused.
        int less;
    } kCases[] = {{"one byte short", 1},
                  {"inside a reference", 10},
                  {"half", size / 2},
                  {"nothing expected", size}};
    for (const auto& c : kCases) {
        std::vector<uint8_t> out;
        // Too little room is an error, not a shortened result, and Decompress also checks that the
        // guard bytes behind the allowed length are intact.
        EXPECT_EQ(Decompress(packed, size - c.less, &out), -1) << c.name;
    }
    std::vector<uint8_t> out;
    EXPECT_EQ(Decompress(packed, size + 100, &out), size) << "room to spare is fine";
}

TEST(CLZCompress, BoundsWhatStoredBytesCanExpandTo) {
    // Groups of one flag byte and eight longest references: the densest stream.
    std::vector<uint8_t> dense;
    for (int g = 0; g < 10; ++g) {
        // Eight clear flag bits make eight references, each 0x00 0x0F: position 0, length 15 + 3 =
        // 18. So 17 stored bytes expand to 144, and all ten groups to 1440.
        dense.push_back(0);
        for (int r = 0; r < 8; ++r) {
            dense.push_back(0);
            dense.push_back(0x0F);
        }
    }
    for (size_t len : {size_t{1}, size_t{2}, size_t{3}, size_t{16}, size_t{17}, size_t{18},
                       size_t{50}, dense.size()}) {
        std::vector<uint8_t> in(dense.begin(), dense.begin() + len);
        int64_t bound = CLZCompress::MaxExpandedSize(static_cast<int64_t>(len));
        int64_t got = static_cast<int64_t>(ReferenceLzss::Decode(in).size());
        EXPECT_LE(got, bound) << len;
        // Where the last group ends on a whole reference the bound is reached; otherwise
        // it allows one literal byte more than these references give.
        EXPECT_EQ(got, len % 17 % 2 == 1 || len % 17 == 0 ? bound : bound - 1) << len;
    }
    // Literals never yield more than references.
    std::vector<uint8_t> literals(170, 0xFF);
    EXPECT_LE(static_cast<int64_t>(ReferenceLzss::Decode(literals).size()),
              CLZCompress::MaxExpandedSize(170));
}

TEST(CLZCompress, FileFormsMatchTheMemoryFormsAndRestoreThePosition) {
    std::vector<uint8_t> text = Bytes(vesk_test::GameMessage(5000, 3));
    std::vector<uint8_t> packed = Compress(text);

    FILE* src = std::tmpfile();
    FILE* dst = std::tmpfile();
    ASSERT_TRUE(src && dst);
    // The four bytes in front of each file's data prove that both forms work from the current
    // position and not from the start of the file.
    std::fwrite("skip", 1, 4, src);
    std::fwrite(text.data(), 1, text.size(), src);
    // Besides placing the start of the input, the seek is what C requires between writing to a
    // stream and reading from it.
    std::fseek(src, 4, SEEK_SET);
    std::fwrite("head", 1, 4, dst);
    auto lz = std::make_unique<CLZCompress>();
    int n = lz->Compress(src, static_cast<int>(text.size()), dst);
    ASSERT_EQ(n, static_cast<int>(packed.size()));
    EXPECT_EQ(std::ftell(dst), 4) << "the destination position is restored";
    std::vector<uint8_t> fromFile(packed.size());
    // Reads on from the restored position without a seek, so a wrong position would also show up
    // as wrong bytes.
    ASSERT_EQ(std::fread(fromFile.data(), 1, fromFile.size(), dst), fromFile.size());
    EXPECT_EQ(fromFile, packed);

    std::fseek(dst, 4, SEEK_SET);
    std::vector<uint8_t> back(text.size());
    n = lz->UnCompress(dst, static_cast<int>(packed.size()), back.data(),
                       static_cast<int>(back.size()));
    EXPECT_EQ(n, static_cast<int>(text.size()));
    EXPECT_EQ(back, text);
    std::fclose(src);
    std::fclose(dst);
}

}  // namespace
