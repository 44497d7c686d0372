#include "net/rc4.h"

#include <gtest/gtest.h>

// The library's RC4 is the independent answer the key stream is checked against; it is
// marked deprecated there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/rc4.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "config/settings.h"

namespace {

using NetE::rc4;

std::vector<uint8_t> Convert(rc4& state, const std::string& text) {
    std::vector<uint8_t> out(text.size());
    state.convert(text.data(), static_cast<int>(text.size()), out.data());
    return out;
}

TEST(Rc4, WithoutTheSpreadingItIsTheRc4Cipher) {
    // Constants of 0 make every mixing byte the plain key byte: the RC4 key schedule,
    // so the published RC4 vectors must come out.
    static const struct {
        const char* name;
        std::string key, plain;
        std::vector<uint8_t> cipher;
    } kCases[] = {
        {"Key", "Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {"Wiki", "Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
        {"Secret",
         "Secret",
         "Attack at dawn",
         {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
    };
    for (const auto& c : kCases) {
        rc4 state;
        state.reset(reinterpret_cast<const uint8_t*>(c.key.data()), static_cast<int>(c.key.size()),
                    0, 0);
        EXPECT_EQ(Convert(state, c.plain), c.cipher) << c.name;
    }
}

TEST(Rc4, SpreadsKeyBytesWithBits16To30OfTheGenerator) {
    // With multiplier 0 the generator is (increment >> 16) & 0x7FFF at every step, so
    // each mixing byte is that value's low byte XOR the key byte.
    static const struct {
        const char* name;
        uint32_t increment;
        uint8_t spread;
    } kCases[] = {
        {"plain low byte", 0x00AB0000u, 0xAB},
        {"bit 31 dropped", 0x80AB0000u, 0xAB},
        {"only the low byte mixes", 0x7FAB0000u, 0xAB},
        {"low 16 bits ignored", 0x0001FFFFu, 0x01},
    };
    const uint8_t key[3] = {'K', 'e', 'y'};
    for (const auto& c : kCases) {
        rc4 spread, plain;
        spread.reset(key, 3, 0, c.increment);
        const uint8_t mixed[3] = {static_cast<uint8_t>(key[0] ^ c.spread),
                                  static_cast<uint8_t>(key[1] ^ c.spread),
                                  static_cast<uint8_t>(key[2] ^ c.spread)};
        plain.reset(mixed, 3, 0, 0);
        EXPECT_EQ(Convert(spread, "a test message"), Convert(plain, "a test message")) << c.name;
    }
}

TEST(Rc4, StartsTheGeneratorFromNeighbouringKeyBytes) {
    static const struct {
        const char* name;
        std::vector<uint8_t> key;
        uint32_t seed;
    } kCases[] = {
        {"one byte", {200}, 0},
        {"two bytes", {1, 2}, 3},
        {"pairs wrap at 256", {200, 100, 156}, 44 + 0},
        {"sum of pairs", {10, 20, 30, 40}, 30 + 50 + 70},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(NetE::Rc4KeySeed(c.key.data(), static_cast<int>(c.key.size())), c.seed) << c.name;
}

TEST(Rc4, AOneByteKeyStartsFromZero) {
    // Seed 0 then the first step gives (increment >> 16) & 0x7FFF whatever the key.
    const uint8_t key[1] = {0x5A};
    // Rebuild the schedule for seed 0 with a multiplier of 1: g becomes increment>>16.
    rc4 c, d;
    c.reset(key, 1, 1, 0x00120000u);
    // Step by step: g = 0x12, then (0x12 + 0x120000) >> 16 = 0x12 forever.
    const uint8_t mixed[1] = {static_cast<uint8_t>(0x5A ^ 0x12)};
    d.reset(mixed, 1, 0, 0);
    EXPECT_EQ(Convert(c, "abcdefgh"), Convert(d, "abcdefgh"));
    EXPECT_EQ(c.Generator(), 0u);
    EXPECT_EQ(c.I(), 8);
}

TEST(Rc4, GivesTheSameBytesHoweverTheCallsAreSplit) {
    std::string message;
    for (int k = 0; k < 700; ++k) message += static_cast<char>(k * 7 + k / 13);
    const uint8_t* key = vesk::Settings().connectionKeys.data();
    rc4 whole;
    whole.reset(key, 16);
    std::vector<uint8_t> expected = Convert(whole, message);
    static const struct {
        const char* name;
        std::vector<size_t> cuts;
    } kCases[] = {{"first byte alone", {1}},
                  {"in the middle", {350}},
                  {"last byte alone", {699}},
                  {"three parts", {5, 256}},
                  {"an empty call", {100, 100}},
                  {"many small parts", {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610}}};
    for (const auto& c : kCases) {
        rc4 state;
        state.reset(key, 16);
        std::vector<uint8_t> got(message.size());
        size_t from = 0;
        std::vector<size_t> cuts = c.cuts;
        cuts.push_back(message.size());
        for (size_t to : cuts) {
            state.convert(message.data() + from, static_cast<int>(to - from), got.data() + from);
            from = to;
        }
        EXPECT_EQ(got, expected) << c.name;
    }
}

TEST(Rc4, DeciphersInPlaceWithTheSameKey) {
    const uint8_t* key = vesk::Settings().connectionKeys.data();
    rc4 out, in;
    out.reset(key, 16);
    in.reset(key, 16);
    std::string text = "{\"cmd\":1,\"sendTime\":12345}";
    std::vector<uint8_t> bytes = Convert(out, text);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()), text);
    in.convert(bytes.data(), static_cast<int>(bytes.size()), bytes.data());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
}

TEST(Rc4, ConnectionEndsKeyOppositeDirectionsAlike) {
    rc4 clientSend, clientReceive, serverSend, serverReceive;
    NetE::KeyConnectionCiphers(NetE::CipherOrder::kClient, &clientSend, &clientReceive);
    NetE::KeyConnectionCiphers(NetE::CipherOrder::kServer, &serverSend, &serverReceive);
    std::vector<uint8_t> up = Convert(clientSend, "from the client");
    std::vector<uint8_t> down = Convert(serverSend, "from the client");
    EXPECT_NE(up, down) << "the two directions use different keys";
    serverReceive.convert(up.data(), static_cast<int>(up.size()), up.data());
    clientReceive.convert(down.data(), static_cast<int>(down.size()), down.data());
    EXPECT_EQ(std::string(up.begin(), up.end()), "from the client");
    EXPECT_EQ(std::string(down.begin(), down.end()), "from the client");
}

TEST(Rc4, MatchesAnIndependentRc4OverManyKeysLengthsAndSplits) {
    // Constants of 0 leave the plain RC4 key schedule, so every byte must agree with the
    // crypto library's RC4 over the same key: the word-at-a-time path, the byte tail,
    // the early-read mend (j landing on i + 1) and a state carried across calls.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    std::mt19937 random(20261224);
    static const int kKeyLengths[] = {1, 2, 3, 5, 7, 8, 13, 16, 31, 64, 200, 256};
    static const int kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 63, 200, 255, 256, 257, 1000, 4099};
    int cases = 0;
    for (int keyLength : kKeyLengths) {
        for (int variant = 0; variant < 12; ++variant) {
            std::vector<uint8_t> key(keyLength);
            for (uint8_t& b : key) b = static_cast<uint8_t>(random());
            if (variant == 0) std::fill(key.begin(), key.end(), 0);     // a degenerate key
            if (variant == 1) std::fill(key.begin(), key.end(), 0xFF);  // and its opposite
            for (int length : kLengths) {
                std::vector<uint8_t> plain(length);
                for (uint8_t& b : plain) b = static_cast<uint8_t>(random());
                RC4_KEY theirs;
                RC4_set_key(&theirs, keyLength, key.data());
                // Two messages in a row, so the second starts from a carried state.
                std::vector<uint8_t> expected(2 * plain.size());
                RC4(&theirs, plain.size(), plain.data(), expected.data());
                RC4(&theirs, plain.size(), plain.data(), expected.data() + plain.size());

                rc4 ours;
                ours.reset(key.data(), keyLength, 0, 0);
                std::vector<uint8_t> got(2 * plain.size());
                ours.convert(plain.data(), length, got.data());
                // The second message in uneven pieces, in place.
                std::copy(plain.begin(), plain.end(), got.begin() + length);
                for (int from = 0; from < length;) {
                    const int piece = std::min<int>(length - from, 1 + random() % 23);
                    ours.convert(got.data() + length + from, piece, got.data() + length + from);
                    from += piece;
                }
                ASSERT_EQ(got, expected) << "key length " << keyLength << ", variant " << variant
                                         << ", length " << length;
                EXPECT_EQ(ours.I(), (2 * length) & 0xFF);
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 12 * 12 * 15);
#pragma GCC diagnostic pop
}

TEST(Rc4, KeepsItsPermutationAPermutation) {
    // Every swap must move values, never copy one over another: after a long run the
    // entries are still each of 0 to 255 once, also when j keeps landing on i + 1.
    rc4 state;
    NetE::KeyConnectionCiphers(NetE::CipherOrder::kClient, &state, &state);
    std::vector<uint8_t> bytes(100000, 0);
    state.convert(bytes.data(), static_cast<int>(bytes.size()), bytes.data());
    std::vector<int> seen(256, 0);
    for (int x = 0; x < 256; ++x) ++seen[state.S(x)];
    for (int v = 0; v < 256; ++v) ASSERT_EQ(seen[v], 1) << "value " << v;
}

TEST(Rc4, ClearingZeroesTheState) {
    rc4 state;
    NetE::KeyConnectionCiphers(NetE::CipherOrder::kClient, &state, &state);
    Convert(state, "advance");
    state.clear();
    EXPECT_EQ(state.I(), 0);
    EXPECT_EQ(state.J(), 0);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(state.S(k), 0) << k;
}

}  // namespace
