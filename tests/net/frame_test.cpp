#include "net/frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/json_safe.h"
#include "net/lz.h"
#include "tests/support/wire_corpus.h"

namespace {

using NetE::CPack;
using NetE::FrameCodec;
using NetE::FrameError;

// A frame body from its fields, for hand-made faults.
std::string Body(uint32_t magic, uint8_t flag, int announced, int stored,
                 const std::string& payload) {
    std::string out(13 + payload.size(), '\0');
    CPack pack(out.data(), 0, static_cast<int>(out.size()), 0);
    pack.SetULong(magic);
    pack.SetByte(flag);
    pack.SetInt(announced);
    pack.SetInt(stored);
    pack.SetBuffer(payload.data(), static_cast<int>(payload.size()));
    return out;
}

// Records: each text behind its 4-byte length.
std::string Records(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) {
        int n = static_cast<int>(t.size());
        out.append(reinterpret_cast<const char*>(&n), 4);
        out += t;
    }
    return out;
}

std::string PlainBody(const std::string& payload) {
    int n = static_cast<int>(payload.size());
    return Body(NetE::kFrameMagic, 0, n, n, payload);
}

std::string Compressed(const std::string& payload) {
    std::string out(payload.size() * 3, '\0');
    auto lz = std::make_unique<NetE::CLZCompress>();
    int n = lz->Compress(payload.data(), static_cast<int>(payload.size()), out.data(),
                         static_cast<int>(out.size()));
    out.resize(n);
    return out;
}

// The body of a frame written without a cipher: what follows head and size, before the tail.
std::string BodyOf(const std::string& frame) {
    return frame.substr(6, frame.size() - 8);
}

TEST(Frame, SendsA508ByteTextPlainAndOffersA509ByteTextToTheCompressor) {
    static const struct {
        const char* name;
        std::string text;
        uint8_t flag;
    } kCases[] = {
        {"508 bytes", "{\"t\":\"" + std::string(500, 'a') + "\"}", 0},
        {"509 bytes", "{\"t\":\"" + std::string(501, 'a') + "\"}", 1},
        {"509 bytes that do not shrink",
         "{\"t\":\"" +
             [] {
                 std::string s = vesk_test::RandomBytes(501, 9);
                 for (auto& ch : s) ch = static_cast<char>('#' + (static_cast<uint8_t>(ch) % 90));
                 for (auto& ch : s)
                     if (ch == '\\') ch = '/';
                 return s;
             }() +
             "\"}",
         0},
    };
    for (const auto& c : kCases) {
        ASSERT_EQ(c.text.size() >= 509, std::string(c.name).find("509") == 0) << c.name;
        std::string frame;
        ASSERT_TRUE(NetE::WriteFrame(c.text, nullptr, &frame)) << c.name;
        CPack pack(frame.data(), static_cast<int>(frame.size()), 0, 0);
        EXPECT_EQ(pack.GetShort(0), 0xEE22) << c.name;
        int size = pack.GetInt(0);
        EXPECT_EQ(static_cast<size_t>(size) + 8, frame.size()) << c.name;
        EXPECT_EQ(pack.GetULong(0), NetE::kFrameMagic) << c.name;
        EXPECT_EQ(pack.GetByte(9), c.flag) << c.name;
        EXPECT_EQ(pack.GetInt(0), static_cast<int>(c.text.size()) + 4) << c.name;
        EXPECT_EQ(pack.GetInt(0), size - 13) << c.name;
        std::vector<Json::Value> got;
        ASSERT_EQ(NetE::ReadFrameBody(BodyOf(frame), &got), FrameError::kNone) << c.name;
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(NetE::JCompact(got[0]).size(), c.text.size()) << c.name;
    }
}

TEST(Frame, CarriesTheCorpusFromEachEndToTheOther) {
    FrameCodec client, server;
    client.Key(NetE::CipherOrder::kClient);
    server.Key(NetE::CipherOrder::kServer);
    std::vector<std::string> corpus = vesk_test::GameCorpus();
    for (int chunk : {1, 7, 1000, 1 << 20}) {
        std::string stream;
        for (const std::string& text : corpus) {
            std::string frame;
            ASSERT_TRUE(client.Write(text, &frame));
            stream += frame;
        }
        std::vector<Json::Value> got;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            int n = static_cast<int>(std::min<size_t>(chunk, stream.size() - at));
            ASSERT_EQ(server.Read(stream.data() + at, n, &got), FrameError::kNone) << chunk;
        }
        ASSERT_EQ(got.size(), corpus.size()) << "chunks of " << chunk;
        for (size_t k = 0; k < corpus.size(); ++k) {
            Json::Value sent;
            ASSERT_TRUE(NetE::JParse(corpus[k], &sent));
            ASSERT_EQ(got[k], sent) << "message " << k << ", chunks of " << chunk;
        }
    }
    // And back, with the other pair of states.
    std::string frame;
    ASSERT_TRUE(server.Write("{\"cmd\":1,\"sendTime\":5}", &frame));
    std::vector<Json::Value> got;
    ASSERT_EQ(client.Read(frame.data(), static_cast<int>(frame.size()), &got), FrameError::kNone);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(NetE::JInt(got[0], "sendTime"), 5);
}

TEST(Frame, DeliversTheRecordsOfOneFrameInOrder) {
    std::vector<Json::Value> got;
    std::string payload = Records({"{\"cmd\":1}", "{\"cmd\":2}", "{\"cmd\":3}"});
    ASSERT_EQ(NetE::ReadFrameBody(PlainBody(payload), &got), FrameError::kNone);
    ASSERT_EQ(got.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(NetE::JInt(got[k], "cmd"), k + 1);
}

TEST(Frame, RefusesEveryBadBodyWithItsOwnError) {
    const std::string one = Records({"{\"cmd\":7}"});
    const int n = static_cast<int>(one.size());
    const std::string big = Records({"{\"t\":\"" + std::string(2000, 'z') + "\"}"});
    const std::string packed = Compressed(big);
    const int bigN = static_cast<int>(big.size());
    const int packedN = static_cast<int>(packed.size());
    const uint32_t kMagic = NetE::kFrameMagic;
    std::string negative(4, '\xFF');
    static const struct {
        const char* name;
        std::string body;
        FrameError error;
    } kCases[] = {
        {"body shorter than its header", PlainBody(one).substr(0, 12), FrameError::kShortBody},
        {"wrong magic", Body(0xE7D53FC2, 0, n, n, one), FrameError::kBadMagic},
        {"stored length past the body", Body(kMagic, 0, n + 1, n + 1, one),
         FrameError::kStoredLengthMismatch},
        {"stored length short of the body", Body(kMagic, 0, n - 1, n - 1, one),
         FrameError::kStoredLengthMismatch},
        {"negative stored length", Body(kMagic, 0, n, -1, one), FrameError::kStoredLengthMismatch},
        {"plain lengths that differ", Body(kMagic, 0, n + 1, n, one), FrameError::kLengthMismatch},
        {"other flags are plain too", Body(kMagic, 7, n - 1, n, one), FrameError::kLengthMismatch},
        {"empty plain payload", Body(kMagic, 0, 0, 0, ""), FrameError::kEmptyPayload},
        {"empty compressed payload", Body(kMagic, 1, 0, packedN, packed),
         FrameError::kEmptyPayload},
        {"more than the stored bytes can hold", Body(kMagic, 1, 0x7FFFFFF0, packedN, packed),
         FrameError::kImpossibleExpansion},
        {"decodes to more than announced", Body(kMagic, 1, bigN - 1, packedN, packed),
         FrameError::kDecompressOverrun},
        {"decodes to less than announced", Body(kMagic, 1, bigN + 5, packedN, packed),
         FrameError::kDecompressedShort},
        {"record length cut short", PlainBody(one + "\x01\x00\x00"), FrameError::kTruncatedRecord},
        {"record of length 0", PlainBody(Records({""})), FrameError::kEmptyRecord},
        {"negative record length", PlainBody(negative + "{}"), FrameError::kEmptyRecord},
        {"record past the payload", PlainBody(one.substr(0, n - 1)), FrameError::kRecordOverrun},
        {"record that is not JSON", PlainBody(Records({"{\"cmd\":"})), FrameError::kBadJson},
    };
    for (const auto& c : kCases) {
        std::vector<Json::Value> got;
        EXPECT_EQ(NetE::ReadFrameBody(c.body, &got), c.error)
            << c.name << ": " << NetE::FrameErrorName(NetE::ReadFrameBody(c.body, &got));
    }
}

TEST(Frame, KeepsTheMessagesBeforeABadRecord) {
    std::vector<Json::Value> got;
    std::string payload = Records({"{\"cmd\":1}", "not json", "{\"cmd\":3}"});
    EXPECT_EQ(NetE::ReadFrameBody(PlainBody(payload), &got), FrameError::kBadJson);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(NetE::JInt(got[0], "cmd"), 1);
}

TEST(Frame, ReadsAGoodFrameAfterGarbageWasDiscarded) {
    FrameCodec codec;  // both ends plain: no cipher, just the reassembly
    std::string good;
    ASSERT_TRUE(NetE::WriteFrame("{\"cmd\":9}", nullptr, &good));
    std::vector<Json::Value> got;
    std::string garbage(5, '\0');
    EXPECT_EQ(NetE::ReceiveFrames(nullptr, &codec.pack, (garbage + good).data(),
                                  static_cast<int>(garbage.size() + good.size()), &got),
              FrameError::kNone);
    EXPECT_TRUE(got.empty()) << "the frame behind the garbage is discarded with it";
    EXPECT_EQ(codec.pack.error, 1u);
    EXPECT_EQ(
        NetE::ReceiveFrames(nullptr, &codec.pack, good.data(), static_cast<int>(good.size()), &got),
        FrameError::kNone);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(NetE::JInt(got[0], "cmd"), 9);
}

TEST(Frame, AnswersTooLongForAHeaderOverTheLimitAndKeepsTheFramesBeforeIt) {
    FrameCodec codec;
    codec.pack.limit = 300;
    std::string good;
    ASSERT_TRUE(NetE::WriteFrame("{\"cmd\":1}", nullptr, &good));
    // Head, then a size of 301: one byte over the limit.
    const std::string big("\x22\xEE\x2D\x01\x00\x00", 6);
    std::vector<Json::Value> got;
    std::string stream = good + big;
    EXPECT_EQ(NetE::ReceiveFrames(nullptr, &codec.pack, stream.data(),
                                  static_cast<int>(stream.size()), &got),
              FrameError::kTooLong);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(NetE::JInt(got[0], "cmd"), 1);
    EXPECT_STREQ(NetE::FrameErrorName(FrameError::kTooLong), "frame too long");
    // Whatever follows is refused as well.
    got.clear();
    EXPECT_EQ(NetE::ReceiveFrames(nullptr, &codec.pack, good.data(),
                                  static_cast<int>(good.size()), &got),
              FrameError::kTooLong);
    EXPECT_TRUE(got.empty());
}

TEST(Frame, StopsAtTheFirstBadFrameOfAReceive) {
    std::string first, bad, last;
    ASSERT_TRUE(NetE::WriteFrame("{\"cmd\":1}", nullptr, &first));
    ASSERT_TRUE(NetE::WriteFrame("{\"cmd\":2}", nullptr, &bad));
    ASSERT_TRUE(NetE::WriteFrame("{\"cmd\":3}", nullptr, &last));
    bad[6] ^= 1;  // the magic
    std::string stream = first + bad + last;
    NetE::_tagCHECK_PACK pack;
    std::vector<Json::Value> got;
    EXPECT_EQ(
        NetE::ReceiveFrames(nullptr, &pack, stream.data(), static_cast<int>(stream.size()), &got),
        FrameError::kBadMagic);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(NetE::JInt(got[0], "cmd"), 1);
}

}  // namespace
