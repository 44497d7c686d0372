/*
 * Pins down the wire format of a frame and the behaviour of everything that writes or reads one.
 * Helpers build bodies and whole frames field by field, so that the writers can be compared byte
 * for byte with an independent layout and the reader can be fed precise faults. A message travels
 * as a record (length and text), inside a payload that may be compressed, inside a body with its
 * own header, inside a frame with head, size and tail, which may be enciphered as a whole. The
 * cipher keeps its state from frame to frame, so tests that use it must write, compare and read
 * frames in the same order on every side.
 */
#include "net/frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/crc32.h"
#include "net/json_safe.h"
#include "net/lz.h"
#include "tests/support/lzss_reference.h"
#include "tests/support/res_messages.h"
#include "tests/support/wire_corpus.h"

namespace {

using NetE::CPack;
using NetE::FrameCodec;
using NetE::FrameError;

// A frame body from its fields, for hand-made faults.
std::string Body(uint32_t magic, uint8_t flag, int announced, int stored,
                 const std::string& payload) {
    // The 13 bytes are the body header: 4 for the magic, 1 for the flag, 4 for the announced
    // length and 4 for the stored length. Both lengths are written as given, without regard to the
    // payload, which is how the faulty bodies below are made.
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
        // The length goes in with the machine's own byte order and does not count itself: the 9
        // bytes of {"cmd":1} become a record of 13.
        out.append(reinterpret_cast<const char*>(&n), 4);
        out += t;
    }
    return out;
}

std::string PlainBody(const std::string& payload) {
    int n = static_cast<int>(payload.size());
    // Flag 0 means uncompressed, and then the announced and the stored length have to be equal.
    return Body(NetE::kFrameMagic, 0, n, n, payload);
}

std::string Compressed(const std::string& payload) {
    // The output buffer has three times the payload's size as room for the compressor, and is cut
    // to the returned length afterwards.
    std::string out(payload.size() * 3, '\0');
    auto lz = std::make_unique<NetE::CLZCompress>();
    int n = lz->Compress(payload.data(), static_cast<int>(payload.size()), out.data(),
                         static_cast<int>(out.size()));
    out.resize(n);
    return out;
}

// The body of a frame written without a cipher: what follows head and size, before the tail.
std::string BodyOf(const std::string& frame) {
    // 6 bytes in front (2 of head, 4 of size) and 2 of tail make the 8. The frame must have at
    // least those 8 bytes, or the unsigned subtraction wraps.
    return frame.substr(6, frame.size() - 8);
}

// The limit applies to the payload, which has a 4-byte record length in front of the text: 508 + 4
// = 512 stays plain, while 509 + 4 = 513 is the first size to be compressed. The wrapping {"t":""}
// takes 8 bytes, hence 500 and 501 letters. Flag 1 appears only if compression made the payload
// smaller.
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
                 // Maps each random byte to '#' through '|', which leaves out control characters
                 // and the quote. With the backslash replaced below as well, nothing needs
                 // escaping in JSON and the text stays at 509 bytes.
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
        // The size field counts the body alone, without head, size field and tail, so the whole
        // frame is 8 bytes longer.
        EXPECT_EQ(static_cast<size_t>(size) + 8, frame.size()) << c.name;
        EXPECT_EQ(pack.GetULong(0), NetE::kFrameMagic) << c.name;
        EXPECT_EQ(pack.GetByte(9), c.flag) << c.name;
        // The announced length is that of the payload before compression, so it is text plus 4
        // whether or not the flag is set.
        EXPECT_EQ(pack.GetInt(0), static_cast<int>(c.text.size()) + 4) << c.name;
        // The stored length is what remains of the body after its 13-byte header.
        EXPECT_EQ(pack.GetInt(0), size - 13) << c.name;
        std::vector<Json::Value> got;
        ASSERT_EQ(NetE::ReadFrameBody(BodyOf(frame), &got), FrameError::kNone) << c.name;
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(NetE::JCompact(got[0]).size(), c.text.size()) << c.name;
    }
}

// The same stream is delivered in pieces of different sizes: single bytes split every field of a
// frame, while large pieces can carry many frames in one call. The codecs are keyed once, so each
// round continues the cipher stream where the last one ended, and a single byte lost or read twice
// would spoil everything after it.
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
            // got is passed in again for each piece, and the reader appends to it, so messages
            // from all pieces add up.
            ASSERT_EQ(server.Read(stream.data() + at, n, &got), FrameError::kNone) << chunk;
        }
        ASSERT_EQ(got.size(), corpus.size()) << "chunks of " << chunk;
        for (size_t k = 0; k < corpus.size(); ++k) {
            Json::Value sent;
            // Values are compared and not texts, so spacing and key order in the corpus do not
            // matter.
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

// Each body is sound except for the fault named, so that no other check can answer first. For
// example, {"cmd":7} gives a record of n = 13 bytes; cutting its last byte leaves a record that
// claims 9 bytes with 8 present, while PlainBody writes matching header lengths of 12, so the
// error must come from the record and not from the header.
TEST(Frame, RefusesEveryBadBodyWithItsOwnError) {
    const std::string one = Records({"{\"cmd\":7}"});
    const int n = static_cast<int>(one.size());
    // 2000 equal letters compress well, which gives a valid compressed payload whose announced
    // length can then be set wrong: one less than the real size for the overrun, five more for the
    // short result.
    const std::string big = Records({"{\"t\":\"" + std::string(2000, 'z') + "\"}"});
    const std::string packed = Compressed(big);
    const int bigN = static_cast<int>(big.size());
    const int packedN = static_cast<int>(packed.size());
    const uint32_t kMagic = NetE::kFrameMagic;
    // Four 0xFF bytes read as a signed length give -1, which must be refused like 0 and not be
    // taken as a huge size.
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

// An error does not empty the output: the message before the bad record stays in got, and the good
// one after it is not reached. A caller therefore has to deal with the messages even when the
// result is an error.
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
    // Five zero bytes contain no frame head, so the reader cannot start a frame at the beginning
    // of this receive.
    std::string garbage(5, '\0');
    EXPECT_EQ(NetE::ReceiveFrames(nullptr, &codec.pack, (garbage + good).data(),
                                  static_cast<int>(garbage.size() + good.size()), &got),
              FrameError::kNone);
    EXPECT_TRUE(got.empty()) << "the frame behind the garbage is discarded with it";
    // Garbage is counted in the pack and not returned as an error, and the pack stays usable: the
    // same good frame, sent alone in the next receive, is delivered.
    EXPECT_EQ(codec.pack.error, 1u);
    EXPECT_EQ(
        NetE::ReceiveFrames(nullptr, &codec.pack, good.data(), static_cast<int>(good.size()), &got),
        FrameError::kNone);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(NetE::JInt(got[0], "cmd"), 9);
}

TEST(Frame, AnswersTooLongForAHeaderOverTheLimitAndKeepsTheFramesBeforeIt) {
    FrameCodec codec;
    // The good frame is well below this: 9 bytes of text, 4 of record length, 13 of body header
    // and 8 around the body make 34.
    codec.pack.limit = 300;
    std::string good;
    ASSERT_TRUE(NetE::WriteFrame("{\"cmd\":1}", nullptr, &good));
    // Head, then a size of 301: one byte over the limit.
    const std::string big("\x22\xEE\x2D\x01\x00\x00", 6);
    std::vector<Json::Value> got;
    // The size bytes 2D 01 00 00 are 0x012D = 301, and no body follows them. The refusal must come
    // from the header alone, without waiting for the announced bytes to arrive.
    std::string stream = good + big;
    EXPECT_EQ(NetE::ReceiveFrames(nullptr, &codec.pack, stream.data(),
                                  static_cast<int>(stream.size()), &got),
              FrameError::kTooLong);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(NetE::JInt(got[0], "cmd"), 1);
    EXPECT_STREQ(NetE::FrameErrorName(FrameError::kTooLong), "frame too long");
    // Whatever follows is refused as well.
    got.clear();
    // The refusal is kept in the pack, so even a frame that was accepted before gets the same
    // answer now.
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
    // Offset 6 is the first byte after the head (2) and the size (4). Both stay intact, so the
    // frame is still cut out correctly and the fault is found in its body. The frames are written
    // without a cipher, so the change hits the magic directly.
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

namespace {

// The frame as the field table lays it out, built from plain parts: the payload
// compressed by the classic reference build when it is longer than 512 bytes and
// shrinks, then enciphered whole when a cipher is given.
std::string ExpectedFrame(const std::string& text, NetE::rc4* cipher) {
    // The announced length is taken from payload and the stored one from stored, so the two differ
    // exactly when the compressed form was chosen.
    std::string payload = Records({text});
    std::string stored = payload;
    uint8_t flag = 0;
    if (payload.size() > 512) {
        std::vector<uint8_t> packed = vesk_test::ReferenceLzss::Encode(
            reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
        // A result that is empty or no smaller than the original is dropped, and the payload goes
        // out plain with flag 0.
        if (!packed.empty() && packed.size() < payload.size()) {
            stored.assign(packed.begin(), packed.end());
            flag = 1;
        }
    }
    std::string body = Body(NetE::kFrameMagic, flag, static_cast<int>(payload.size()),
                            static_cast<int>(stored.size()), stored);
    std::string frame(6, '\0');
    CPack head(frame.data(), 0, 6, 0);
    head.SetShort(0xEE22);
    head.SetInt(static_cast<int>(body.size()));
    frame += body;
    // The tail has its two bytes in the opposite order of the head, which SetShort lays down as 22
    // EE.
    frame += "\xEE\x22";
    // The cipher covers all bytes, head and size included, and works in place. Each call moves the
    // cipher on by the length of the frame, so this function may be called just once per frame and
    // in sending order.
    if (cipher) cipher->convert(frame.data(), static_cast<int>(frame.size()), frame.data());
    return frame;
}

}  // namespace

TEST(Frame, WritesTheSameBytesThroughEitherWriterOverManyMessages) {
    // One writer kept across messages of every size, as a sending thread keeps it:
    // its buffers grow and are reused, and each frame must still be exactly the one
    // the layout gives, in the cipher stream's order.
    const vesk_test::ResPool& pool = vesk_test::SourceResPool();
    ASSERT_FALSE(pool.empty());
    // Three ciphers with the same key, one for each way of building the frame. Every message
    // passes through each of them once, which keeps them in step; one skipped or extra frame would
    // make all later comparisons fail.
    NetE::rc4 expectedCipher, writeCipher, writerCipher;
    for (NetE::rc4* c : {&expectedCipher, &writeCipher, &writerCipher})
        c->reset(reinterpret_cast<const uint8_t*>("0123456789abcdef"), 16, 214013, 2531011);
    NetE::CFrameWriter writer;
    // Large and small sizes alternate, so a short frame follows a much longer one in the same
    // buffers and leftover bytes would show. 508 and 509 lie on either side of the compression
    // limit.
    const size_t kSizes[] = {40, 508, 509, 600, 2048, 100, 8192, 30000, 300};
    uint64_t seed = 1;
    for (size_t size : kSizes) {
        for (int k = 0; k < 12; ++k, ++seed) {
            Json::Value message = vesk_test::ResMessageValue(pool, size, seed);
            writer.WriteMessage(message, "_time_flag", static_cast<uint32_t>(seed * 7919));
            // The text is taken after WriteMessage because that call puts the stamp into the
            // message itself; taken earlier, it would lack the new stamp.
            const std::string text = NetE::JCompact(message);
            const std::string want = ExpectedFrame(text, &expectedCipher);
            std::string frame;
            ASSERT_TRUE(NetE::WriteFrame(text, &writeCipher, &frame));
            EXPECT_EQ(frame, want) << "WriteFrame, seed " << seed << " of " << size;
            ASSERT_TRUE(writer.Finish(&writerCipher));
            EXPECT_EQ(std::string(writer.data(), writer.size()), want)
                << "CFrameWriter, seed " << seed << " of " << size;
        }
    }
    // A text handed over as it is takes the same path.
    writer.WriteText("{\"cmd\":7}");
    ASSERT_TRUE(writer.Finish(nullptr));
    EXPECT_EQ(std::string(writer.data(), writer.size()), ExpectedFrame("{\"cmd\":7}", nullptr));
}

TEST(Frame, WritesAValueAsItStandsToTheFrameOfItsText) {
    // The world's replies go out through WriteValue: each frame must be the bytes
    // WriteFrame gives for the value's compact text, in the cipher stream's order,
    // whatever came through the same writer before (a longer frame, a stamped one).
    const vesk_test::ResPool& pool = vesk_test::SourceResPool();
    ASSERT_FALSE(pool.empty());
    NetE::rc4 expectedCipher, writerCipher;
    for (NetE::rc4* c : {&expectedCipher, &writerCipher})
        c->reset(reinterpret_cast<const uint8_t*>("fedcba9876543210"), 16, 214013, 2531011);
    std::vector<Json::Value> replies;
    static const char* const kShapes[] = {
        "null", "{}", "[]", R"({"cmd":3,"ret":0})", R"([1,"two",{"three":3.5}])",
        R"({"cmd":9,"text":"\u00e9t\u00e9 \"quoted\"\n","list":[true,false,null,-7]})",
        R"({"_time_flag":12,"cmd":1})"};
    for (const char* shape : kShapes) {
        Json::Value v;
        // A default Json::Value is already null, so this shape needs no parsing.
        if (std::string(shape) != "null") {
            ASSERT_TRUE(NetE::JParse(shape, &v)) << shape;
        }
        replies.push_back(v);
    }
    const size_t kSizes[] = {60, 508, 509, 3000, 200, 12000, 90};
    uint64_t seed = 500;
    for (size_t size : kSizes)
        for (int k = 0; k < 10; ++k) replies.push_back(vesk_test::ResMessageValue(pool, size, ++seed));
    NetE::CFrameWriter writer;
    for (size_t n = 0; n < replies.size(); ++n) {
        const Json::Value& reply = replies[n];
        // WriteValue must leave its argument as it is, unlike WriteMessage, so a copy is kept for
        // comparison.
        const Json::Value before = reply;
        std::string want;
        ASSERT_TRUE(NetE::WriteFrame(NetE::JCompact(reply), &expectedCipher, &want));
        writer.WriteValue(reply);
        ASSERT_TRUE(writer.Finish(&writerCipher));
        EXPECT_EQ(std::string(writer.data(), writer.size()), want) << "reply " << n;
        EXPECT_EQ(reply, before) << "reply " << n << " must not be stamped";
        // After every fifth reply, at n = 4, 9, 14 and so on, a stamped message goes through the
        // same writer. It passes through both ciphers, so the replies that follow can still be
        // compared.
        if (n % 5 == 4) {
            // A stamped message in between, through the same buffers and both streams.
            Json::Value stamped = vesk_test::ResMessageValue(pool, 700, 9000 + n);
            writer.WriteMessage(stamped, "_time_flag", static_cast<uint32_t>(n));
            ASSERT_TRUE(writer.Finish(&writerCipher));
            ASSERT_TRUE(NetE::WriteFrame(NetE::JCompact(stamped), &expectedCipher, &want));
            EXPECT_EQ(std::string(writer.data(), writer.size()), want) << "stamped after " << n;
        }
    }
    // And the receiving end reads them back in order.
    NetE::rc4 receiver;
    // Sender and receiver start from a fresh key state, since the ciphers above have already moved
    // on and a new receiver could not follow them.
    receiver.reset(reinterpret_cast<const uint8_t*>("fedcba9876543210"), 16, 214013, 2531011);
    NetE::rc4 sender;
    sender.reset(reinterpret_cast<const uint8_t*>("fedcba9876543210"), 16, 214013, 2531011);
    NetE::_tagCHECK_PACK pack;
    std::vector<Json::Value> got;
    for (const Json::Value& reply : replies) {
        writer.WriteValue(reply);
        ASSERT_TRUE(writer.Finish(&sender));
        // Each frame is received before the next is written, because the writer reuses its
        // buffers. got collects the replies over all calls.
        ASSERT_EQ(NetE::ReceiveFrames(&receiver, &pack, writer.data(), writer.size(), &got),
                  FrameError::kNone);
    }
    ASSERT_EQ(got.size(), replies.size());
    for (size_t n = 0; n < replies.size(); ++n) EXPECT_EQ(got[n], replies[n]) << "reply " << n;
}

// WriteMessage returns a CRC that must not depend on the stamp, so that the same message sent at
// two times counts as equal. The cases vary where the stamp sits in the text: keys are written in
// sorted order, so "Zone" and "0" come before "_time_flag" and "cmd" after it. For
// {"Zone":1,"_time_flag":7,"cmd":2} the result has to be the CRC of {"Zone":1,"cmd":2}, with the
// commas right as well.
TEST(Frame, TakesTheDuplicateChecksCrcOverTheTextWithoutTheStamp) {
    static const struct {
        const char* name;
        const char* message;
    } kCases[] = {
        {"stamp first", R"({"cmd": 16386, "x": 1})"},
        {"stamp alone", R"({})"},
        {"an earlier stamp", R"({"_time_flag": 99, "cmd": 3})"},
        {"an earlier stamp alone", R"({"_time_flag": 4294967295})"},
        {"a key that sorts before the stamp", R"({"Zone": 1, "cmd": 2})"},
        {"a digit key", R"({"0": "a", "cmd": 2})"},
        {"the stamp's name nested", R"({"cmd": 2, "list": [{"_time_flag": 5}]})"},
        {"the stamp's name in a text", R"({"cmd": 2, "t": "\"_time_flag\":1,"})"},
        {"a longer key with the stamp's start", R"({"_time_flag_x": 1, "cmd": 2})"},
        {"null", "null"},
    };
    NetE::CFrameWriter writer;
    for (const auto& c : kCases) {
        Json::Value message;
        if (std::string(c.message) != "null") {
            ASSERT_TRUE(NetE::JParse(c.message, &message)) << c.name;
        }
        Json::Value unstamped = message;
        // Removes the top-level member alone; the same name inside a list or a string is content
        // and stays in the checksum. A null message has no members and is checksummed as null.
        if (unstamped.isObject()) unstamped.removeMember("_time_flag");
        const uint32_t want = CRC32(NetE::JCompact(unstamped));
        // 0 and 4294967295 are the ends of the 32-bit range, and the stamps run from 1 to 10
        // digits, so the part left out of the checksum changes in length while the result must
        // not.
        for (uint32_t stamp : {0u, 7u, 123456u, 4294967295u}) {
            // A copy for each stamp, since WriteMessage changes the message it is given.
            Json::Value sent = message;
            EXPECT_EQ(writer.WriteMessage(sent, "_time_flag", stamp), want)
                << c.name << ", stamp " << stamp;
            EXPECT_EQ(NetE::JUInt(sent, "_time_flag"), stamp) << c.name;
            ASSERT_TRUE(writer.Finish(nullptr)) << c.name;
            std::vector<Json::Value> got;
            const std::string frame(writer.data(), writer.size());
            ASSERT_EQ(NetE::ReadFrameBody(BodyOf(frame), &got), FrameError::kNone) << c.name;
            ASSERT_EQ(got.size(), 1u) << c.name;
            // Although the checksum leaves the stamp out, the frame itself has to carry it.
            EXPECT_EQ(NetE::JCompact(got[0]), NetE::JCompact(sent)) << c.name;
        }
    }
}
